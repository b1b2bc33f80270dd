#pragma once
// How every window benchmark starts: offscreen unless a platform is named,
// Qt's messages silenced (a run that warns would time the printing too),
// settings, data and runtime folders of its own so nothing of the user's is
// read or written, and the controls configured as the client configures them.

#include <benchmark/benchmark.h>

#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <string>

#include "app/Views/ViewSetup.h"

namespace Quorvelle::App::Views::Bench {

// This process's resident memory, from /proc; 0 where it cannot be read.
inline double ResidentMegabytes() {
  QFile statm(QStringLiteral("/proc/self/statm"));
  if (!statm.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> fields = statm.readAll().split(' ');
  return fields.value(1).toDouble() * 4096 / (1024 * 1024);
}

// The slowest of the steps timed through it: what the user waits for when the
// interface thread does not answer. Reported as "worst_tick_ms".
class WorstTick {
 public:
  template <typename Step>
  void Time(Step&& step) {
    QElapsedTimer timer;
    timer.start();
    step();
    worst_ms_ = std::max(worst_ms_, static_cast<double>(timer.nsecsElapsed()) / 1e6);
  }
  // Under another name when one benchmark times several loads.
  void Report(benchmark::State& state, const std::string& name = "worst_tick_ms") const {
    state.counters[name] = worst_ms_;
  }

 private:
  double worst_ms_ = 0;
};

// Asks the window for a frame and returns once the scene graph has drawn it
// and handed it to the window (synchronised with the items, rendered,
// swapped): what a user waits for before a change shows. Unlike
// grabWindow(), no copy of the frame is read back into memory. False when
// no frame came within the time-out (a window not on screen draws none).
inline bool DrawFrame(QQuickWindow& window, int timeout_ms = 60000) {
  QEventLoop loop;
  bool drawn = false;
  const QMetaObject::Connection swapped = QObject::connect(
      &window, &QQuickWindow::frameSwapped, &loop,
      [&loop, &drawn] {
        drawn = true;
        loop.quit();
      },
      Qt::QueuedConnection);
  QTimer::singleShot(timeout_ms, &loop, &QEventLoop::quit);
  window.update();
  loop.exec();
  QObject::disconnect(swapped);
  return drawn;
}

inline void QuietMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

inline int RunWindowBenchmarks(int argc, char** argv) {
  qInstallMessageHandler(QuietMessages);
  QTemporaryDir home;
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
  qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home.path()));
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  ConfigureQuickControls();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace Quorvelle::App::Views::Bench
