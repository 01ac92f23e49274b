// SPDX-License-Identifier: MIT
// The platform layer: encodings, the message-box sink, posted window
// messages and queued calls, idle handlers, saving a new file, the threads
// Qt paints with.
#include <unistd.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QDate>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/Application.h"
#include "platform/Dispatcher.h"
#include "platform/FileNames.h"
#include "platform/FileSave.h"
#include "platform/MainWindowRole.h"
#include "platform/MessageBox.h"
#include "platform/TextCodec.h"
#include "platform/TickCount.h"
#include "platform/WindowMessages.h"
#include "support/EventLoopWait.h"
#include "support/TempDir.h"
#include "support/Sanitized.h"

namespace dizide {
namespace {

using test::kSanitized;

struct TCodecCase {
  const char* name;
  std::string bytes;
  std::string utf8;
};

TEST(TextCodec, Cp1252ToUtf8) {
  const TCodecCase cases[] = {
      {"ascii", "Speakers (2- USB)", "Speakers (2- USB)"},
      {"euro", "\x80", "\xE2\x82\xAC"},
      {"undefined_81", "\x81", "\xC2\x81"},
      {"undefined_8d_8f_90_9d", "\x8D\x8F\x90\x9D", "\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
      {"quotes", "\x93x\x94", "\xE2\x80\x9Cx\xE2\x80\x9D"},
      {"latin1_range", "Lautsprecher \xFC\xE9", "Lautsprecher \xC3\xBC\xC3\xA9"},
      {"y_diaeresis", "\x9F", "\xC5\xB8"},
  };
  for (const TCodecCase& c : cases) {
    EXPECT_EQ(Cp1252ToUtf8(c.bytes), c.utf8) << c.name;
  }
}

TEST(TextCodec, SystemCodePageKeepsAsciiAndUtf8) {
  EXPECT_EQ(SystemCodePageToUtf8("ALSA"), "ALSA");
  EXPECT_EQ(SystemCodePageToUtf8("M\xC3\xA9lodie"), "M\xC3\xA9lodie");
}

TEST(FileNames, NativeNameOfNonAsciiNameIsItsUtf8Bytes) {
  // The tests run in a UTF-8 (or C.UTF-8) locale, as the program does.
  EXPECT_EQ(NativeFileName("/tmp/M\xC3\xA9lodie.wav"), "/tmp/M\xC3\xA9lodie.wav");
}

TEST(FileSave, NumberGoesBeforeTheLastExtensionOfTheFileName) {
  const std::tuple<const char*, int, const char*> cases[] = {
      {"Dizide_Messages_21.12.2025.txt", 1, "Dizide_Messages_21.12.2025.txt"},
      {"Dizide_Messages_21.12.2025.txt", 2, "Dizide_Messages_21.12.2025 (2).txt"},
      {"/logs/a.b/day.txt", 12, "/logs/a.b/day (12).txt"},
      {"notes", 3, "notes (3)"},
  };
  for (const auto& [name, n, numbered] : cases) EXPECT_EQ(NumberedFileName(name, n), numbered) << name << " " << n;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Whatever lies under the name of the hidden file already (a file left by
// a crash, a link to another file) is neither written through nor in the
// way: the save goes to a hidden file of its own.
TEST(FileSave, WritesThroughNothingLeftWhereItsHiddenFileGoes) {
  const test::TTempDir dir;
  const std::string target = dir.File("log.txt");
  const std::string other = dir.File("other.txt");
  std::ofstream(other, std::ios::binary) << "someone else's";
  const std::string hidden = dir.File(".log.txt." + std::to_string(getpid()) + "-1.part");
  std::filesystem::create_symlink(other, hidden);

  const TFileSave save = SaveNewFile(target, "the log\n");
  EXPECT_EQ(save.Reason, "");
  EXPECT_EQ(save.Path, target);
  EXPECT_EQ(ReadAll(target), "the log\n");
  EXPECT_EQ(ReadAll(other), "someone else's");
  EXPECT_TRUE(std::filesystem::is_symlink(hidden));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator()), 3)
      << "no hidden file of the save is left";
}

// A paint that Qt splits over its threads ends even when no thread can
// start any more: the application started them all beforehand.
TEST(PaintThreads, APaintEndsWhenNoThreadCanStart) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers' allocators abort instead of failing an allocation";
  constexpr int kBoundMs = 60000;  // the paint takes milliseconds; a paint that waits for a thread never ends
  QProcess child;
  child.start(QStringLiteral(DIZIDE_PAINT_UNDER_LIMIT));
  ASSERT_TRUE(child.waitForStarted());
  const bool ended = child.waitForFinished(kBoundMs);
  if (!ended) {
    child.kill();
    child.waitForFinished();
  }
  EXPECT_TRUE(ended) << "the paint waits for a thread that cannot start";
  EXPECT_EQ(child.exitCode(), 0);
  EXPECT_EQ(child.readAllStandardOutput().toStdString(), "painted\n");
}

TEST(TickCount, IsMonotonicMilliseconds) {
  const uint64_t a = GetTickCount64();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const uint64_t b = GetTickCount64();
  EXPECT_GE(b - a, 19u);
}

TEST(MessageBox, SinkReceivesExactText) {
  std::vector<std::string> shown;
  SetMessageSink([&](const std::string& t) { shown.push_back(t); });
  ShowMessage("line one\r\n\r\nline two");
  SetMessageSink({});
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], "line one\r\n\r\nline two");
}

// What the box ShowMessage opened looked like. It is read and answered
// with OK from the event loop the box runs, so the test never waits on it.
struct TSeenBox {
  bool Seen = false;
  bool Modal = false;
  QWidget* Parent = nullptr;
  QRect Place;
  QString Text;
};

TSeenBox ShowAndAnswerMessage(const std::string& text) {
  const MessageSink previous = SetMessageSink({});  // the real dialog
  TSeenBox seen;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(widget);
      if (box == nullptr || !box->isVisible()) continue;
      seen = {true, QApplication::activeModalWidget() == box, box->parentWidget(), box->geometry(), box->text()};
      box->button(QMessageBox::Ok)->click();
    }
  });
  poll.start(5);
  ShowMessage(text);
  SetMessageSink(previous);
  return seen;
}

struct TBoxParentCase {
  const char* Name;
  bool MainWindow;        // the application has a main window
  bool WindowDestroyed;   // ... that is gone, its handle still set
};

// A message box sits centred over the main window when there is one, and
// in the middle of the screen before (or after) it exists.
TEST(MessageBox, TheBoxSitsOverTheMainWindowWhenThereIsOne) {
  const TBoxParentCase cases[] = {
      {"no_main_window", false, false},
      {"main_window", true, false},
      {"main_window_destroyed", true, true},
  };
  for (const TBoxParentCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto window = std::make_unique<QWidget>();
    // Off the screen's middle, so that a box centred on the screen is not on the window's centre.
    window->setGeometry(40, 60, 420, 320);
    window->show();
    const QPoint windowCentre = window->geometry().center();
    const WindowHandle handle = AllocateWindowHandle(window.get());
    if (c.MainWindow) Application::SetMainFormHandle(handle);
    if (c.WindowDestroyed) window.reset();

    const TSeenBox box = ShowAndAnswerMessage("line one\r\n\r\nline two\rthree");

    Application::SetMainFormHandle(0);
    ReleaseWindowHandle(handle);
    ASSERT_TRUE(box.Seen);
    EXPECT_TRUE(box.Modal);
    EXPECT_EQ(box.Text, "line one\n\nline two\nthree");
    const bool over = c.MainWindow && !c.WindowDestroyed;
    EXPECT_EQ(box.Parent, over ? window.get() : nullptr);
    if (over) {
      EXPECT_LE((box.Place.center() - windowCentre).manhattanLength(), 2) << "centred on the window";
    }
  }
}

class TReceiver : public QObject {
 public:
  std::vector<std::string>* Log;
  bool event(QEvent* e) override {
    if (e->type() != TWindowMessageEvent::EventType()) return QObject::event(e);
    auto* m = static_cast<TWindowMessageEvent*>(e);
    Log->push_back("msg " + std::to_string(m->Msg) + " " + std::to_string(m->WParam) + " " +
                   std::to_string(m->LParam));
    return true;
  }
};

std::vector<std::string>* gLog = nullptr;
void LogCall(intptr_t data) { gLog->push_back("call " + std::to_string(data)); }
void LogDiscard(intptr_t data) { gLog->push_back("discard " + std::to_string(data)); }

TEST(WindowMessages, MessagesAndCallsFromAnotherThreadArriveInOrder) {
  std::vector<std::string> log;
  gLog = &log;
  TReceiver window;
  window.Log = &log;
  {
    const TMainWindowRole role(&window, [&](std::string_view line) { log.push_back("line " + std::string(line)); });
    std::thread sender([&, handle = role.Handle()] {
      PostMessage(handle, 2125, 4, 12);
      Application::QueueLogLine("PAStatusFlags = 00000004");
      Application::QueueAsyncCall(&LogCall, 7, &LogDiscard);
      PostMessage(handle, 2124, 0, 0);
    });
    sender.join();
    EXPECT_TRUE(log.empty()) << "posted, never sent";
    EXPECT_TRUE(test::HandlePosted());
  }
  const std::vector<std::string> expected = {"msg 2125 4 12", "line PAStatusFlags = 00000004", "call 7",
                                             "msg 2124 0 0"};
  EXPECT_EQ(log, expected);
}

// A window receives what is posted to it and the log lines while its role
// lives, and the main form handle is its own once published; once the role
// has gone the window hears nothing more, also of what was queued before.
TEST(MainWindowRole, TheWindowReceivesPostsAndLinesOnlyWhileItsRoleLives) {
  std::vector<std::string> log;
  TReceiver window;
  window.Log = &log;
  WindowHandle handle = 0;
  {
    const TMainWindowRole role(&window, [&](std::string_view line) { log.push_back("line " + std::string(line)); });
    handle = role.Handle();
    role.Publish();
    EXPECT_EQ(Application::MainFormHandle(), handle);
    PostMessage(Application::MainFormHandle(), 2125, 1, 2);
    Application::QueueLogLine("while it lives");
    ASSERT_TRUE(test::HandlePosted());
    PostMessage(handle, 2125, 3, 4);
    Application::QueueLogLine("queued before its end");
  }
  EXPECT_EQ(Application::MainFormHandle(), 0u);
  EXPECT_FALSE(PostMessage(Application::MainFormHandle(), 2125, 5, 6));
  PostMessage(handle, 2125, 7, 8);
  Application::QueueLogLine("after its end");
  ASSERT_TRUE(test::HandlePosted());
  EXPECT_EQ(log, (std::vector<std::string>{"msg 2125 1 2", "line while it lives"}));
}

// A thread that posts while the GUI thread does not take its posts never
// waits: what does not fit is dropped and counted, a dropped call is
// discarded, and what fitted arrives in order.
TEST(WindowMessages, AFullQueueDropsAndCountsAndNeverBlocks) {
  std::vector<std::string> log;
  gLog = &log;
  ASSERT_TRUE(test::HandlePosted());
  const uint64_t droppedBefore = TMainThreadDispatcher::Dropped();
  constexpr int kPosts = 3000;  // more than the queue holds
  int queued = 0;
  std::thread sender([&] {
    for (int i = 0; i < kPosts; ++i) queued += Application::QueueAsyncCall(&LogCall, i, &LogDiscard) ? 1 : 0;
  });
  sender.join();
  ASSERT_LT(queued, kPosts);
  const int dropped = kPosts - queued;
  EXPECT_EQ(TMainThreadDispatcher::Dropped() - droppedBefore, static_cast<uint64_t>(dropped));
  test::WaitUntil([&] { return log.size() >= static_cast<std::size_t>(kPosts); }, std::chrono::seconds(20));
  ASSERT_EQ(log.size(), static_cast<std::size_t>(kPosts));
  // The refused calls were discarded at once, on the sender's thread.
  for (int i = 0; i < kPosts; ++i) {
    EXPECT_EQ(log[i], i < dropped ? "discard " + std::to_string(queued + i) : "call " + std::to_string(i - dropped));
  }
}

// A handler that runs an event loop of its own (a modal dialog, a load's
// progress) receives there what was posted behind it, as with Qt's own
// posted events.
TEST(WindowMessages, AnEventLoopInAHandlerDeliversWhatWasPostedBehindIt) {
  std::vector<std::string> log;
  gLog = &log;
  Application::QueueAsyncCall([](intptr_t) {
    gLog->push_back("outer begins");
    EXPECT_TRUE(test::HandlePosted());
    gLog->push_back("outer ends");
  }, 0);
  Application::QueueAsyncCall(&LogCall, 1);
  ASSERT_TRUE(test::HandlePosted());
  const std::vector<std::string> expected = {"outer begins", "call 1", "outer ends"};
  EXPECT_EQ(log, expected);
}

TEST(WindowMessages, MessageToDestroyedWindowIsDropped) {
  std::vector<std::string> log;
  WindowHandle handle;
  {
    TReceiver window;
    window.Log = &log;
    handle = AllocateWindowHandle(&window);
    PostMessage(handle, 2024, 0, 0);
  }
  ASSERT_TRUE(test::HandlePosted());
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(PostMessage(0, 2024, 0, 0));
}

TEST(Application, IdleHandlersRunWhenQueueIsEmptyFirstRegisteredFirst) {
  std::vector<std::string> log;
  const int a = Application::AddOnIdleHandler([&](bool& done) { log.push_back("late"); done = true; }, true);
  const int b = Application::AddOnIdleHandler([&](bool& done) { log.push_back("first"); done = true; });
  QTimer::singleShot(30, [] { QCoreApplication::exit(0); });
  QCoreApplication::exec();
  Application::RemoveOnIdleHandler(a);
  Application::RemoveOnIdleHandler(b);
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0], "first");
  EXPECT_EQ(log[1], "late");
  // An idle loop that has nothing to do sleeps: a handful of passes, not thousands.
  EXPECT_LT(log.size(), 200u);
}

TEST(Application, LocaleShortDateHasTheDateOnly) {
  const std::string text = Application::LocaleShortDate(QDate(2026, 12, 22));
  EXPECT_NE(text.find("22"), std::string::npos);
  EXPECT_EQ(text.find(':'), std::string::npos);
}

}  // namespace
}  // namespace dizide
