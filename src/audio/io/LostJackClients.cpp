// SPDX-License-Identifier: MIT
#include "audio/io/LostJackClients.h"

#include <dlfcn.h>
#include <jack/jack.h>

#include <array>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace dizide {
namespace {

// What the program knows of one open client. A process has few clients
// (PortAudio's, and a short-lived one of the program's own now and then).
struct TClient {
  jack_client_t* Client = nullptr;  // null: the entry is free
  JackShutdownCallback Shutdown = nullptr;
  void* ShutdownArg = nullptr;
  JackProcessCallback Process = nullptr;
  void* ProcessArg = nullptr;
  std::atomic<bool> Lost{false};  // set on libjack's thread when the server goes
};

constexpr std::size_t kMaxClients = 16;
std::array<TClient, kMaxClients> gClients;
std::mutex gClientsMutex;  // guards the entries' clients and callbacks

// libjack's own definition of the call the program stands in front of.
template <typename TFunction>
TFunction* Libjack(const char* name) {
  return reinterpret_cast<TFunction*>(dlsym(RTLD_NEXT, name));
}

// The entry of client, made when make is true; null when there is none.
// Call with gClientsMutex held.
TClient* EntryOf(jack_client_t* client, bool make) {
  TClient* free = nullptr;
  for (TClient& entry : gClients) {
    if (entry.Client == client) return &entry;
    if (entry.Client == nullptr && free == nullptr) free = &entry;
  }
  if (!make || free == nullptr) return nullptr;
  free->Client = client;
  free->Lost.store(false);
  return free;
}

// Makes entry free again. Call with gClientsMutex held.
void Free(TClient& entry) {
  entry.Client = nullptr;
  entry.Shutdown = nullptr;
  entry.ShutdownArg = nullptr;
  entry.Process = nullptr;
  entry.ProcessArg = nullptr;
  entry.Lost.store(false);
}

bool Lost(jack_client_t* client) {
  const std::lock_guard lock(gClientsMutex);
  const TClient* entry = EntryOf(client, false);
  return entry != nullptr && entry->Lost.load();
}

// libjack's thread, when the server has gone: the client hears it first,
// then the entry is marked, so that whoever sees the mark finds the client
// done with its own shutdown.
void OnShutdown(void* arg) {
  auto* entry = static_cast<TClient*>(arg);
  if (entry->Shutdown != nullptr) entry->Shutdown(entry->ShutdownArg);
  entry->Lost.store(true);
}

// A failure of a call that only undoes what the server kept is none once
// the server has gone.
int UnlessLost(bool lost, int result) { return result != 0 && lost ? 0 : result; }

constexpr auto kCyclePause = std::chrono::milliseconds(5);

}  // namespace

struct TLostJackCycles::TImpl {
  std::atomic<bool> Stop{false};
  std::thread Thread;
};

bool JackServerLost() {
  const std::lock_guard lock(gClientsMutex);
  for (const TClient& entry : gClients) {
    if (entry.Client != nullptr && entry.Lost.load()) return true;
  }
  return false;
}

TLostJackCycles::TLostJackCycles() : FImpl(new TImpl) {
  FImpl->Thread = std::thread([impl = FImpl] {
    while (!impl->Stop.load()) {
      {
        const std::lock_guard lock(gClientsMutex);
        for (TClient& entry : gClients) {
          if (entry.Client != nullptr && entry.Lost.load() && entry.Process != nullptr) {
            entry.Process(0, entry.ProcessArg);
          }
        }
      }
      std::this_thread::sleep_for(kCyclePause);
    }
  });
}

TLostJackCycles::~TLostJackCycles() {
  FImpl->Stop.store(true);
  FImpl->Thread.join();
  delete FImpl;
}

}  // namespace dizide

extern "C" {

void jack_on_shutdown(jack_client_t* client, JackShutdownCallback callback, void* arg) {
  static auto* const real = dizide::Libjack<void(jack_client_t*, JackShutdownCallback, void*)>("jack_on_shutdown");
  dizide::TClient* entry = nullptr;
  {
    const std::lock_guard lock(dizide::gClientsMutex);
    entry = dizide::EntryOf(client, true);
    if (entry != nullptr) {
      entry->Shutdown = callback;
      entry->ShutdownArg = arg;
    }
  }
  if (entry == nullptr) {
    real(client, callback, arg);  // a client too many: it goes without the program's watch
    return;
  }
  real(client, dizide::OnShutdown, entry);
}

int jack_set_process_callback(jack_client_t* client, JackProcessCallback callback, void* arg) {
  static auto* const real =
      dizide::Libjack<int(jack_client_t*, JackProcessCallback, void*)>("jack_set_process_callback");
  const int result = real(client, callback, arg);
  if (result != 0) return result;
  const std::lock_guard lock(dizide::gClientsMutex);
  if (dizide::TClient* entry = dizide::EntryOf(client, true); entry != nullptr) {
    entry->Process = callback;
    entry->ProcessArg = arg;
  }
  return result;
}

int jack_port_unregister(jack_client_t* client, jack_port_t* port) {
  static auto* const real = dizide::Libjack<int(jack_client_t*, jack_port_t*)>("jack_port_unregister");
  const int result = real(client, port);
  return dizide::UnlessLost(dizide::Lost(client), result);
}

int jack_deactivate(jack_client_t* client) {
  static auto* const real = dizide::Libjack<int(jack_client_t*)>("jack_deactivate");
  const int result = real(client);
  return dizide::UnlessLost(dizide::Lost(client), result);
}

// libjack frees the client whatever the server says; so does the program's
// entry of it.
int jack_client_close(jack_client_t* client) {
  static auto* const real = dizide::Libjack<int(jack_client_t*)>("jack_client_close");
  const bool lost = dizide::Lost(client);
  const int result = real(client);
  {
    const std::lock_guard lock(dizide::gClientsMutex);
    if (dizide::TClient* entry = dizide::EntryOf(client, false); entry != nullptr) dizide::Free(*entry);
  }
  return dizide::UnlessLost(lost, result);
}

}  // extern "C"
