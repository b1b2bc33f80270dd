#include "app/Startup/QuitOnSignals.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <iterator>

namespace Quorvelle::App::Startup {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT};

int g_pipe[2] = {-1, -1};
struct sigaction g_previous_actions[2];
// Set by the first signal; async-signal-safe by being lock-free.
std::atomic<bool> g_quit_asked{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void OnSignal(int number) {
  // The orderly quit waits for the interface thread; when it is stuck, the
  // user's second signal must still end the process. It ends as the signal's
  // default would, unsaved.
  if (g_quit_asked.exchange(true)) {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(number, &fallback, nullptr);
    ::raise(number);
    return;
  }
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(number);
  // Nothing to do when the pipe is full: a quit is already pending.
  [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

QuitOnSignals::QuitOnSignals(QObject* parent) : QObject(parent) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_pipe) != 0) return;
  g_quit_asked.store(false);
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &action, &g_previous_actions[i]);

  notifier_ = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
    unsigned char byte = 0;
    while (::read(g_pipe[0], &byte, 1) == 1) {
      emit SignalReceived(byte);
      QCoreApplication::quit();
    }
  });
}

QuitOnSignals::~QuitOnSignals() {
  if (notifier_ == nullptr) return;
  for (size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &g_previous_actions[i], nullptr);
  notifier_.reset();
  ::close(g_pipe[0]);
  ::close(g_pipe[1]);
  g_pipe[0] = g_pipe[1] = -1;
}

}  // namespace Quorvelle::App::Startup
