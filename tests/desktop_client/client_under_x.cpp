/*
 * Runs the client as a child process with folders of its own and drives its window from outside
 * through xdotool. ClientRun builds the environment and gathers standard error, the free functions
 * find windows and click, and ChatProbe types chat lines and times them until the test server has
 * received them. The keys go to whatever has the focus, so FocusChatBox comes before Answer.
 */
#include "tests/desktop_client/client_under_x.h"

#include <QDir>
#include <QFile>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "tools/testserver/test_server.h"

namespace qv::desktop {
namespace {

QString PathOf(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// The chat box sits at the foot of the chat panel, above the status bar; a
// point inside it measured from the window's lower left corner, which stays
// put whatever size the window has.
constexpr int kChatBoxFromLeft = 120;
constexpr int kChatBoxFromBottom = 58;

}  // namespace

QString BuiltClient() { return QStringLiteral(QV_CLIENT_PATH); }

ClientRun::ClientRun(uint16_t port, QString program)
    : port_(port), program_(program.isEmpty() ? BuiltClient() : std::move(program)) {
  for (const char* dir : {"config", "data", "runtime"}) QDir().mkpath(PathOf(home_ / dir));
  QFile::setPermissions(PathOf(home_ / "runtime"),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Kills without asking first, then waits up to five seconds so that the process is gone before
// home_ and the other members are destroyed.
ClientRun::~ClientRun() {
  if (process_.state() != QProcess::NotRunning) {
    process_.kill();
    process_.waitForFinished(5000);
  }
}

bool ClientRun::WriteSettings(const QByteArray& json) {
  QDir().mkpath(PathOf(ConfigFolder()));
  // WriteOnly truncates the file, so each call replaces the settings as a whole.
  QFile file(PathOf(ConfigFolder() / "settings.json"));
  return file.open(QIODevice::WriteOnly) && file.write(json) == json.size();
}

bool ClientRun::Start(const QProcessEnvironment& extra, const QString& nickname) {
  return StartWith(extra, {QStringLiteral("--connect"), QStringLiteral("localhost:%1").arg(port_),
                           QStringLiteral("--nick"), nickname});
}

bool ClientRun::StartWith(const QProcessEnvironment& extra, const QStringList& arguments) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), PathOf(home_ / "config"));
  env.insert(QStringLiteral("XDG_DATA_HOME"), PathOf(home_ / "data"));
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), PathOf(home_ / "runtime"));
  env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  // Under AddressSanitizer the whole program on X loads system plugins
  // (D-Bus, input methods) that are unloaded before the leak check runs, so
  // their allocations cannot even be named in a suppression. Our own code's
  // leaks are checked by the offscreen tests; here memory errors still
  // abort the client.
  if (env.contains(QStringLiteral("ASAN_OPTIONS"))) {
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
  }
  // Goes in last so that a test's variables win over the defaults above, such as the dummy audio
  // driver. An ASAN_OPTIONS passed here also replaces the extended value.
  env.insert(extra);
  process_.setProcessEnvironment(env);
  // Forwards standard output to the test's own, while standard error stays readable for Errors.
  process_.setProcessChannelMode(QProcess::ForwardedOutputChannel);
  // Empties the pipe whenever Qt events run, so the client's messages reach the test's log while
  // it is still running.
  QObject::connect(&process_, &QProcess::readyReadStandardError, [this] { Errors(); });
  process_.start(program_, arguments);
  return process_.waitForStarted(10000);
}

QByteArray ClientRun::Errors() {
  // Reads only what came since the last call, so repeated calls echo nothing twice, while the
  // return value is the whole text so far.
  const QByteArray chunk = process_.readAllStandardError();
  std::fwrite(chunk.constData(), 1, static_cast<size_t>(chunk.size()), stderr);
  errors_ += chunk;
  return errors_;
}

QStringList ClientRun::QtWarnings() {
  QStringList warnings;
  // Fetches the text through Errors so that output still waiting in the pipe is searched too.
  for (const QString& line : QString::fromLocal8Bit(Errors()).split(QLatin1Char('\n'))) {
    if (line.contains(QLatin1String(".qml:")) || line.contains(QLatin1String("qt.qml")) ||
        line.contains(QLatin1String("checkindex"), Qt::CaseInsensitive)) {
      warnings << line;
    }
  }
  return warnings;
}

std::optional<QString> Xdotool(const QStringList& arguments) {
  QProcess tool;
  tool.start(QStringLiteral(QV_XDOTOOL), arguments);
  // Every failure gives no value: a tool that did not start, ran past 15 seconds, crashed or
  // exited nonzero. A search that matches no window exits nonzero as well. An empty string is
  // success without output, so callers test for a value and not for text.
  if (!tool.waitForFinished(15000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
    return std::nullopt;
  }
  return QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed();
}

bool ClickAtScreen(const QPoint& point) {
  return Xdotool({QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y()),
                  QStringLiteral("click"), QStringLiteral("1")})
      .has_value();
}

std::optional<QString> VisibleMainWindow() {
  // The anchors keep out windows whose title merely contains the name. Several matches come one id
  // to a line, and the first is taken.
  const std::optional<QString> ids = Xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                              QStringLiteral("--name"), QStringLiteral("^Quorvelle$")});
  if (!ids || ids->isEmpty()) return std::nullopt;
  return ids->section(QLatin1Char('\n'), 0, 0);
}

std::optional<QString> WaitForMainWindow(int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    if (std::optional<QString> window = VisibleMainWindow()) return window;
    // A plain sleep runs no Qt events, so the client's standard error is not collected during this
    // wait; a later Errors call picks it up.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return std::nullopt;
}

ChatProbe::ChatProbe(const qv::testserver::TestServer& server, uint16_t client_id, QString window)
    : server_(server), client_id_(client_id), window_(std::move(window)) {}

bool ChatProbe::FocusChatBox() {
  // No window manager runs: the window gets the keyboard directly.
  if (!Xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window_})) return false;
  const std::optional<QString> geometry =
      Xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window_});
  if (!geometry) return false;
  int height = 0;
  for (const QString& line : geometry->split(QLatin1Char('\n'))) {
    if (line.startsWith(QStringLiteral("HEIGHT="))) height = line.mid(7).toInt();
  }
  // The height is still 0 if no HEIGHT= line came, and a window this low has no such point. A
  // height of 600 gives a click at 120, 542.
  if (height <= kChatBoxFromBottom) return false;
  return ClickAt(kChatBoxFromLeft, height - kChatBoxFromBottom);
}

bool ChatProbe::ClickAt(int x, int y) {
  // With --window the coordinates count from the window's upper left corner, unlike those of
  // ClickAtScreen.
  return Xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window_, QString::number(x),
                  QString::number(y), QStringLiteral("click"), QStringLiteral("1")})
      .has_value();
}

std::optional<int64_t> ChatProbe::Answer(int timeout_ms) {
  // The counter makes each text new, so an earlier probe in the server's record cannot answer for
  // this one. The closing x ends the number: without it, probe1 would also be found in probe10.
  const std::string text = "probe" + std::to_string(++sent_) + "x";
  const std::string wanted = "msg=" + text;
  // Taken before typing, so both the result and the timeout include the time the two xdotool runs
  // need.
  const auto start = std::chrono::steady_clock::now();
  // "type" takes every argument after it as text, so Return is a second call.
  if (!Xdotool(
          {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("0"), QString::fromStdString(text)}) ||
      !Xdotool({QStringLiteral("key"), QStringLiteral("Return")})) {
    return std::nullopt;
  }
  const auto deadline = start + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    for (const std::string& command : server_.commands_from(client_id_)) {
      const size_t at = command.find(wanted);
      // The text must stand alone as the value of msg: "chat msg=probe3x" counts, also with a
      // space and more parameters after it, but "chat msg=probe3xy" does not. Text left in the box
      // ahead of the probe breaks the match too, as "msg=" must come right before it.
      if (command.rfind("chat ", 0) == 0 && at != std::string::npos &&
          (at + wanted.size() == command.size() || command[at + wanted.size()] == ' ')) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
      }
    }
    // The pause between looks at the record is kept to 1 ms because it adds to the time measured.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return std::nullopt;
}

}  // namespace qv::desktop
