#pragma once
// SIGTERM and SIGINT (the session ending, Ctrl+C in a terminal) ask the
// application to quit the ordinary way, so the shutdown hook runs and the
// server is told "client closing". The handler only writes a byte to a pipe;
// the quit happens on the interface thread when the pipe is read. The
// process still ends within a bound when that thread is too busy to read
// it: a watch thread waits kAnswerMs for it, then runs before_forced_exit
// and ends the process as the signal's default would. A second signal ends
// the process at once, without the shutdown.

#include <QObject>
#include <QSocketNotifier>
#include <functional>
#include <memory>
#include <thread>

namespace Quorvelle::App::Startup {

class QuitOnSignals : public QObject {
  Q_OBJECT

 public:
  // How long the interface thread has to take up a signal's quit.
  static constexpr int kAnswerMs = 600;

  // Takes over SIGTERM and SIGINT until destroyed, then restores the earlier
  // handlers. One instance at a time. before_forced_exit runs on the watch
  // thread while the interface thread is busy elsewhere; answer_ms is how
  // long that thread has to take a signal's quit up.
  explicit QuitOnSignals(std::function<void()> before_forced_exit = {}, int answer_ms = kAnswerMs,
                         QObject* parent = nullptr);
  ~QuitOnSignals() override;

  // False when the pipes or the handlers could not be set up.
  bool Active() const { return notifier_ != nullptr; }

 signals:
  // Emitted on the interface thread once per signal, before quit() is asked.
  void SignalReceived(int signalNumber);

 private:
  static void Watch(const std::function<void()>& before_forced_exit, int answer_ms);

  std::unique_ptr<QSocketNotifier> notifier_;
  std::thread watch_;
};

}  // namespace Quorvelle::App::Startup
