// SIGTERM and SIGINT end the running event loop through the ordinary quit,
// so the application's aboutToQuit hook (the shutdown) runs; when the
// interface thread does not take the quit up in time, the process ends all
// the same once a file write in progress is done; a second signal ends it at
// once.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <csignal>
#include <thread>

#include "app/Services/Settings/AtomicFile.h"
#include "app/Startup/QuitOnSignals.h"
#include "app/tests/app_test_environment.h"

namespace {

// How a child ended: the signal that ended it, or -1 when it had not ended
// within 10 s (it is then killed) or ended otherwise.
int EndingSignal(pid_t child) {
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  pid_t ended = 0;
  while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (ended == 0) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return -1;
  }
  return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
}

using Quorvelle::App::Startup::QuitOnSignals;

TEST(QuitOnSignalsTest, EachSignalQuitsTheEventLoopThroughAboutToQuit) {
  for (const int number : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(number);
    QuitOnSignals quit;
    ASSERT_TRUE(quit.Active());
    std::vector<int> received;
    int aboutToQuit = 0;
    QObject::connect(&quit, &QuitOnSignals::SignalReceived, [&](int n) { received.push_back(n); });
    const auto hook = QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&] { ++aboutToQuit; });
    QTimer::singleShot(0, [number] { std::raise(number); });
    // A guard, never reached when the signal works: the loop would end with 7.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(7); });
    guard.start(10000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
    QObject::disconnect(hook);
    EXPECT_EQ(received, std::vector<int>{number});
    EXPECT_EQ(aboutToQuit, 1);
  }
}

TEST(QuitOnSignalsTest, TheEarlierHandlersComeBackWhenItGoes) {
  struct sigaction before {};
  ::sigaction(SIGTERM, nullptr, &before);
  {
    QuitOnSignals quit;
    struct sigaction during {};
    ::sigaction(SIGTERM, nullptr, &during);
    EXPECT_NE(during.sa_handler, before.sa_handler);
  }
  struct sigaction after {};
  ::sigaction(SIGTERM, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

// One byte from the descriptor within the time; 0 when none came.
char ReadByte(int fd, int timeout_ms) {
  pollfd ready{fd, POLLIN, 0};
  char byte = 0;
  if (::poll(&ready, 1, timeout_ms) != 1 || ::read(fd, &byte, 1) != 1) return 0;
  return byte;
}

// A child whose interface thread is stuck (it never returns to an event
// loop) gets two signals: the first leaves it running, the second ends it
// by that signal.
TEST(QuitOnSignalsTest, ASecondSignalEndsAProcessWhoseInterfaceThreadIsStuck) {
  struct Case {
    int first;
    int second;
  };
  for (const Case& c : {Case{SIGTERM, SIGTERM}, Case{SIGTERM, SIGINT}, Case{SIGINT, SIGTERM}}) {
    SCOPED_TRACE(std::to_string(c.first) + " then " + std::to_string(c.second));
    int to_child[2];
    int from_child[2];
    ASSERT_EQ(::pipe(to_child), 0);
    ASSERT_EQ(::pipe(from_child), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The interface thread has all the time it wants: only the second signal ends it.
      QuitOnSignals quit({}, 600000);
      char byte = quit.Active() ? 'r' : 'x';
      if (::write(from_child[1], &byte, 1) != 1) ::_exit(3);
      // Stuck: answers pings, never runs the event loop.
      while (::read(to_child[0], &byte, 1) == 1 || errno == EINTR) {
        if (byte == 'p' && ::write(from_child[1], "a", 1) != 1) ::_exit(4);
        byte = 0;
      }
      ::_exit(5);
    }
    ::close(to_child[0]);
    ::close(from_child[1]);
    EXPECT_EQ(ReadByte(from_child[0], 10000), 'r');
    ASSERT_EQ(::kill(child, c.first), 0);
    ASSERT_EQ(::write(to_child[1], "p", 1), 1);
    EXPECT_EQ(ReadByte(from_child[0], 10000), 'a') << "the first signal ended the process";
    ASSERT_EQ(::kill(child, c.second), 0);
    EXPECT_EQ(EndingSignal(child), c.second) << "the second signal did not end the process by itself";
    ::close(to_child[1]);
    ::close(from_child[0]);
  }
}

// A child whose interface thread never returns to its event loop ends by
// the one signal it got, after the hook before a forced exit ran.
TEST(QuitOnSignalsTest, OneSignalEndsAProcessWhoseInterfaceThreadIsStuck) {
  for (const int number : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(number);
    int from_child[2];
    ASSERT_EQ(::pipe(from_child), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      QuitOnSignals quit([&] {
        if (::write(from_child[1], "h", 1) != 1) ::_exit(4);
      });
      if (::write(from_child[1], quit.Active() ? "r" : "x", 1) != 1) ::_exit(3);
      for (;;) ::pause();
    }
    ::close(from_child[1]);
    ASSERT_EQ(ReadByte(from_child[0], 10000), 'r');
    ASSERT_EQ(::kill(child, number), 0);
    EXPECT_EQ(ReadByte(from_child[0], 10000), 'h');
    EXPECT_EQ(EndingSignal(child), number);
    ::close(from_child[0]);
  }
}

// The forced exit lets a file being written finish first: the file is
// whole, the old one was replaced, and the process ends only then.
TEST(QuitOnSignalsTest, AForcedExitWaitsForAFileWriteInProgress) {
  using Quorvelle::App::Services::AtomicFile;
  Quorvelle::App::Services::Testing::AppTestEnvironment env;
  const QString path = env.Path("settings.json");
  const QByteArray whole(100000, 'n');
  ASSERT_TRUE(AtomicFile::Replace(path, "old", AtomicFile::NewFileMode::OwnerOnly));
  int to_child[2];
  int from_child[2];
  ASSERT_EQ(::pipe(to_child), 0);
  ASSERT_EQ(::pipe(from_child), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    QuitOnSignals quit([&] {
      if (::write(from_child[1], "h", 1) != 1) ::_exit(4);
      AtomicFile::StopWrites();
    });
    // The write stops where it opens the file, until the parent lets it go on.
    const AtomicFile::ScopedFailure paused([&](AtomicFile::Step step, const QString&) {
      char byte = 0;
      if (step == AtomicFile::Step::Open &&
          (::write(from_child[1], "w", 1) != 1 || ::read(to_child[0], &byte, 1) != 1)) {
        ::_exit(5);
      }
      return false;
    });
    std::thread writer([&] { AtomicFile::Replace(path, whole, AtomicFile::NewFileMode::OwnerOnly); });
    writer.detach();
    for (;;) ::pause();
  }
  ::close(to_child[0]);
  ::close(from_child[1]);
  ASSERT_EQ(ReadByte(from_child[0], 10000), 'w');
  ASSERT_EQ(::kill(child, SIGTERM), 0);
  EXPECT_EQ(ReadByte(from_child[0], 10000), 'h');
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, WNOHANG), 0) << "the process ended during the write";
  ASSERT_EQ(::write(to_child[1], "g", 1), 1);
  EXPECT_EQ(EndingSignal(child), SIGTERM);
  QFile written(path);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_EQ(written.readAll(), whole);
  ::close(to_child[1]);
  ::close(from_child[0]);
}

}  // namespace
