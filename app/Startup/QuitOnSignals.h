#pragma once
// SIGTERM and SIGINT (the session ending, Ctrl+C in a terminal) ask the
// application to quit the ordinary way, so the shutdown hook runs and the
// server is told "client closing". The handler only writes a byte to a pipe;
// the quit happens on the interface thread when the pipe is read. A second
// signal ends the process at once, as its default action would, without the
// shutdown: an interface thread that cannot quit cannot stop the user.

#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace Quorvelle::App::Startup {

class QuitOnSignals : public QObject {
  Q_OBJECT

 public:
  // Takes over SIGTERM and SIGINT until destroyed, then restores the earlier
  // handlers. One instance at a time.
  explicit QuitOnSignals(QObject* parent = nullptr);
  ~QuitOnSignals() override;

  // False when the pipe or the handlers could not be set up.
  bool Active() const { return notifier_ != nullptr; }

 signals:
  // Emitted on the interface thread once per signal, before quit() is asked.
  void SignalReceived(int signalNumber);

 private:
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace Quorvelle::App::Startup
