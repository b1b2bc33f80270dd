/*
 * Installs a Qt message handler for the lifetime of an ExitWhenNoDisplay. OnMessage sorts what
 * arrives: platform messages below fatal are queued in g_held, others go to the previous handler,
 * and a fatal one is turned by Reason into a single line before the process exits. If no fatal
 * message comes, the destructor replays the queue in order. The handler is a plain function, so
 * its state sits in globals that serve one instance at a time.
 */
#include "app/Startup/DisplayFailure.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdio>
#include <cstdlib>

#include "app/Startup/SceneBackend.h"

namespace Quorvelle::App::Startup {

namespace {

// Holds its own copy of the category, because the context's pointer is only good during the
// handler call.
struct HeldMessage {
  QtMsgType type;
  QByteArray category;
  QString text;
};

QtMessageHandler g_previous_handler = nullptr;
RendererProbe* g_probe = nullptr;
QList<HeldMessage> g_held;

void PassOn(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (g_previous_handler) {
    g_previous_handler(type, context, message);
  } else {
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
  }
}

bool FromThePlatform(const QMessageLogContext& context) {
  return context.category != nullptr && QByteArray(context.category).startsWith("qt.qpa.");
}

// The line that says why the start failed.
QString Reason(const QString& fatal) {
  QStringList platform;
  for (const HeldMessage& held : std::as_const(g_held)) {
    // The first match settles the reason. Otherwise the held texts are joined, so "a" and "b" give
    // "cannot start: a; b".
    if (held.text.contains(QLatin1String("could not connect to display"), Qt::CaseInsensitive)) {
      const QByteArray display = qgetenv("DISPLAY");
      if (display.isEmpty()) return QStringLiteral("cannot open the display: DISPLAY is not set");
      return QStringLiteral("cannot open the display \"%1\"").arg(QString::fromLocal8Bit(display));
    }
    platform << held.text;
  }
  // With nothing held, only the first line of the fatal text is used, which leaves out any advice
  // after it.
  if (platform.isEmpty()) platform << fatal.section(QLatin1Char('\n'), 0, 0);
  return QStringLiteral("cannot start: ") + platform.join(QStringLiteral("; "));
}

void OnMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type != QtFatalMsg) {
    if (FromThePlatform(context)) {
      g_held.append({type, QByteArray(context.category), message});
    } else {
      PassOn(type, context, message);
    }
    return;
  }
  std::fprintf(stderr, "quorvelle: %s\n", qPrintable(Reason(message)));
  std::fflush(stderr);
  // _Exit runs no destructors, so the probe has to be stopped by hand here.
  if (g_probe) g_probe->Stop();
  // The application object is half built: leave without running destructors.
  std::_Exit(1);
}

}  // namespace

ExitWhenNoDisplay::ExitWhenNoDisplay(RendererProbe* probe) : previous_(qInstallMessageHandler(OnMessage)) {
  g_previous_handler = previous_;
  g_probe = probe;
}

ExitWhenNoDisplay::~ExitWhenNoDisplay() {
  // The handler goes back first, while g_previous_handler stays set until the replay is over
  // because PassOn still needs it.
  qInstallMessageHandler(previous_);
  for (const HeldMessage& held : std::as_const(g_held)) {
    // File, line and function were not kept, so replayed messages carry only their category.
    const QMessageLogContext context(nullptr, 0, nullptr, held.category.constData());
    PassOn(held.type, context, held.text);
  }
  g_held.clear();
  g_previous_handler = nullptr;
  g_probe = nullptr;
}

}  // namespace Quorvelle::App::Startup
