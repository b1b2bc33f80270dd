#include "app/Startup/DisplayFailure.h"

#include <QByteArray>
#include <QString>
#include <cstdio>
#include <cstdlib>

namespace Quorvelle::App::Startup {

namespace {

QtMessageHandler g_previous = nullptr;

void OnMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type != QtFatalMsg) {
    if (g_previous) {
      g_previous(type, context, message);
    } else {
      std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    }
    return;
  }
  const QByteArray display = qgetenv("DISPLAY");
  if (display.isEmpty()) {
    std::fprintf(stderr, "quorvelle: cannot open the display: DISPLAY is not set\n");
  } else {
    std::fprintf(stderr, "quorvelle: cannot open the display \"%s\"\n", display.constData());
  }
  std::fflush(stderr);
  // The application object is half built: leave without running destructors.
  std::_Exit(1);
}

}  // namespace

ExitWhenNoDisplay::ExitWhenNoDisplay() : previous_(qInstallMessageHandler(OnMessage)) { g_previous = previous_; }

ExitWhenNoDisplay::~ExitWhenNoDisplay() {
  qInstallMessageHandler(previous_);
  g_previous = nullptr;
}

}  // namespace Quorvelle::App::Startup
