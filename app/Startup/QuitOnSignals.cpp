#include "app/Startup/QuitOnSignals.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <iterator>

namespace Quorvelle::App::Startup {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT};
// What the interface thread and the destructor tell the watch thread.
constexpr unsigned char kQuitTakenUp = 0;
constexpr unsigned char kStopWatching = 0xFF;

int g_pipe[2] = {-1, -1};
// Signals to the watch thread, and the interface thread's answer.
int g_watch_pipe[2] = {-1, -1};
struct sigaction g_previous_actions[2];
// Set by the first signal; async-signal-safe by being lock-free.
std::atomic<bool> g_quit_asked{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// Ends the process as the signal's default action would.
void EndBy(int number) {
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(number, &fallback, nullptr);
  ::raise(number);
}

void OnSignal(int number) {
  // The orderly quit waits for the interface thread; when it is stuck, the
  // user's second signal must still end the process. It ends as the signal's
  // default would, unsaved.
  if (g_quit_asked.exchange(true)) {
    EndBy(number);
    return;
  }
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(number);
  // Nothing to do when a pipe is full: a quit is already pending.
  [[maybe_unused]] ssize_t written = ::write(g_pipe[1], &byte, 1);
  written = ::write(g_watch_pipe[1], &byte, 1);
  errno = saved;
}

// The next byte within timeout_ms (-1: no limit); -1 when none came.
int NextByte(int fd, int timeout_ms) {
  pollfd ready{fd, POLLIN, 0};
  const int polled = ::poll(&ready, 1, timeout_ms);
  unsigned char byte = 0;
  if (polled == 1 && ::read(fd, &byte, 1) == 1) return byte;
  return polled < 0 && errno == EINTR ? NextByte(fd, timeout_ms) : -1;
}

}  // namespace

QuitOnSignals::QuitOnSignals(std::function<void()> before_forced_exit, int answer_ms, QObject* parent)
    : QObject(parent) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_pipe) != 0) return;
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_watch_pipe) != 0) {
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
    return;
  }
  g_quit_asked.store(false);
  watch_ = std::thread([exit_hook = std::move(before_forced_exit), answer_ms] { Watch(exit_hook, answer_ms); });
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &action, &g_previous_actions[i]);

  notifier_ = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
    unsigned char byte = 0;
    while (::read(g_pipe[0], &byte, 1) == 1) {
      [[maybe_unused]] const ssize_t written = ::write(g_watch_pipe[1], &kQuitTakenUp, 1);
      emit SignalReceived(byte);
      QCoreApplication::quit();
    }
  });
}

void QuitOnSignals::Watch(const std::function<void()>& before_forced_exit, int answer_ms) {
  for (;;) {
    const int number = NextByte(g_watch_pipe[0], -1);
    if (number == kStopWatching || number < 0) return;
    if (number == kQuitTakenUp) continue;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(answer_ms);
    int answer = -1;
    while (answer != kQuitTakenUp && answer != kStopWatching) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      answer = NextByte(g_watch_pipe[0], static_cast<int>(left.count()));
      if (answer < 0) break;
    }
    if (answer == kStopWatching) return;
    if (answer == kQuitTakenUp) continue;
    if (before_forced_exit) before_forced_exit();
    EndBy(number);
    return;
  }
}

QuitOnSignals::~QuitOnSignals() {
  if (notifier_ == nullptr) return;
  for (size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &g_previous_actions[i], nullptr);
  notifier_.reset();
  [[maybe_unused]] const ssize_t written = ::write(g_watch_pipe[1], &kStopWatching, 1);
  watch_.join();
  for (int* pipe : {g_pipe, g_watch_pipe}) {
    ::close(pipe[0]);
    ::close(pipe[1]);
    pipe[0] = pipe[1] = -1;
  }
}

}  // namespace Quorvelle::App::Startup
