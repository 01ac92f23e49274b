// SPDX-License-Identifier: MIT
#include "platform/FileSave.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace dizide {
namespace {

std::string SystemReason(int error) { return std::generic_category().message(error); }

// A name that nothing is saved under yet; a dangling link takes its name too.
bool NameIsFree(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) != 0 && errno == ENOENT;
}

std::string FirstFreeName(const std::string& path) {
  for (int n = 1;; ++n) {
    std::string candidate = NumberedFileName(path, n);
    if (NameIsFree(candidate)) return candidate;
  }
}

// Hidden beside path: this process's own, attempt telling apart the names
// of one save.
std::string PartName(const std::string& path, int attempt) {
  const std::filesystem::path p(path);
  std::string hidden = ".";
  hidden += p.filename().string();
  hidden += '.';
  hidden += std::to_string(getpid());
  hidden += '-';
  hidden += std::to_string(attempt);
  hidden += ".part";
  return (p.parent_path() / hidden).string();
}

// A new file of its own beside path, with the permissions a new file gets:
// nothing that is there already (a file left by a crash, or a link put in
// its way) is written through. Its name goes to part; -1 with errno set
// when it cannot be made.
int CreatePart(const std::string& path, std::string& part) {
  constexpr int kAttempts = 100;
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    part = PartName(path, attempt);
    const int fd = open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;  // errno is EEXIST
}

// Writes all of text; false with errno set when a write fails.
bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return false;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// The text written, flushed and closed in a new file beside path, whose
// name goes to part (empty when none was made); 0, or the errno of the step
// that failed.
int WritePart(const std::string& path, std::string_view text, std::string& part) {
  const int fd = CreatePart(path, part);
  if (fd < 0) {
    const int error = errno;
    part.clear();
    return error;
  }
  const bool written = WriteAll(fd, text) && fsync(fd) == 0;
  const int writeError = written ? 0 : errno;
  // A close reports a late write error as well.
  if (close(fd) != 0 && writeError == 0) return errno;
  return writeError;
}

}  // namespace

std::string NumberedFileName(const std::string& name, int n) {
  if (n == 1) return name;
  const std::filesystem::path p(name);
  return (p.parent_path() / (p.stem().string() + " (" + std::to_string(n) + ")" + p.extension().string())).string();
}

TFileSave SaveNewFile(const std::string& name, std::string_view text) {
  TFileSave save{FirstFreeName(std::filesystem::absolute(name).lexically_normal().string()), {}};
  std::string part;
  int error = WritePart(save.Path, text, part);
  if (error == 0 && rename(part.c_str(), save.Path.c_str()) != 0) error = errno;
  if (error != 0) {
    if (!part.empty()) unlink(part.c_str());
    save.Reason = SystemReason(error);
  }
  return save;
}

}  // namespace dizide
