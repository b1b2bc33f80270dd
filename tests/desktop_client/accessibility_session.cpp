/*
 * Brings up a private D-Bus session bus, the accessibility bus launcher on it and, on request,
 * Openbox. The bus comes first because the processes after it are given the address that StartBus
 * reads from dbus-launch. Failures travel back as text, and an empty string means success. The
 * destructor stops the processes in reverse order, with the bus last, and copes with a start that
 * got only part of the way.
 */
#include "tests/desktop_client/accessibility_session.h"

#include <signal.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace qv::desktop {
namespace {

constexpr int kStartMs = 15000;
const QString kBusLauncher = QStringLiteral("/usr/libexec/at-spi-bus-launcher");

QString PathOf(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// Asks first and kills only after five seconds without an exit. A process that never started or
// has already ended is left alone, so the destructor can call this however far Start got.
void Stop(QProcess& process) {
  if (process.state() == QProcess::NotRunning) return;
  process.terminate();
  if (!process.waitForFinished(5000)) {
    process.kill();
    process.waitForFinished(5000);
  }
}

}  // namespace

AccessibilitySession::~AccessibilitySession() {
  Stop(window_manager_);
  Stop(launcher_);
  // dbus-launch exits and leaves the bus daemon running, so no QProcess owns the daemon and it has
  // to be ended by its process id. The id must be above 0: kill with 0 would signal the test's own
  // process group.
  if (bus_pid_ > 0) ::kill(static_cast<pid_t>(bus_pid_), SIGTERM);
}

QString AccessibilitySession::Start(WindowManager window_manager) {
  QDir().mkpath(PathOf(home_ / "runtime"));
  QFile::setPermissions(PathOf(home_ / "runtime"),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  if (QString failed = StartBus(); !failed.isEmpty()) return failed;
  if (window_manager == WindowManager::kStarted) return StartWindowManager();
  return {};
}

QString AccessibilitySession::StartBus() {
  if (!QFileInfo(kBusLauncher).isExecutable()) {
    return kBusLauncher + QStringLiteral(" is missing (scripts/install-deps.sh installs at-spi2-core)");
  }
  QProcess launch;
  // Environment() does not fit here: address_ is still empty and would go in as the bus address.
  // It is filled from this process's output below.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), PathOf(home_ / "runtime"));
  launch.setProcessEnvironment(env);
  launch.start(QStringLiteral("dbus-launch"), {});
  if (!launch.waitForFinished(kStartMs) || launch.exitStatus() != QProcess::NormalExit || launch.exitCode() != 0) {
    return QStringLiteral("dbus-launch did not start a session bus (scripts/install-deps.sh installs dbus-x11): ") +
           launch.errorString() + QLatin1Char(' ') + QString::fromLocal8Bit(launch.readAllStandardError());
  }
  for (const QString& line : QString::fromLocal8Bit(launch.readAllStandardOutput()).split(QLatin1Char('\n'))) {
    // Splits at the first equals sign only, because a bus address holds more of them:
    // DBUS_SESSION_BUS_ADDRESS=unix:path=/tmp/bus gives the value unix:path=/tmp/bus.
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    if (equals < 0) continue;
    const QString key = line.left(equals);
    const QString value = line.mid(equals + 1).trimmed();
    if (key == QLatin1String("DBUS_SESSION_BUS_ADDRESS")) address_ = value;
    if (key == QLatin1String("DBUS_SESSION_BUS_PID")) bus_pid_ = value.toLongLong();
  }
  if (address_.isEmpty() || bus_pid_ <= 0) return QStringLiteral("dbus-launch named no bus address or process");

  launcher_.setProcessEnvironment(Environment());
  launcher_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  launcher_.setStandardOutputFile(QProcess::nullDevice());
  launcher_.start(kBusLauncher, {QStringLiteral("--launch-immediately")});
  if (!launcher_.waitForStarted(kStartMs)) return kBusLauncher + QStringLiteral(" did not start");

  // The accessibility bus is up once the session bus hands out its address.
  QString a11y_address;
  const bool answered = QTest::qWaitFor(
      [&] {
        // A launcher that has died ends the wait early. The address is still empty then, so the
        // check after the wait reports the failure even though answered is true.
        if (launcher_.state() == QProcess::NotRunning) return true;
        QProcess ask;
        ask.setProcessEnvironment(Environment());
        ask.start(QStringLiteral("dbus-send"), {QStringLiteral("--session"), QStringLiteral("--print-reply=literal"),
                                                QStringLiteral("--dest=org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                QStringLiteral("org.a11y.Bus.GetAddress")});
        // A failed call does not end the wait: the launcher may not be on the session bus yet, so
        // the question is put again until the time is up.
        if (!ask.waitForFinished(kStartMs) || ask.exitCode() != 0) return false;
        a11y_address = QString::fromLocal8Bit(ask.readAllStandardOutput()).trimmed();
        return !a11y_address.isEmpty();
      },
      kStartMs);
  if (!answered || a11y_address.isEmpty()) return QStringLiteral("the accessibility bus never gave its address");
  return {};
}

QString AccessibilitySession::StartWindowManager() {
  // Openbox runs the start-up command once it manages the screen; its own
  // settings and caches stay in this session's folder.
  const QString ready = PathOf(home_ / "window-manager-ready");
  QProcessEnvironment env = Environment();
  for (const char* variable : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"}) {
    env.insert(QString::fromLatin1(variable), PathOf(home_.path()));
  }
  window_manager_.setProcessEnvironment(env);
  window_manager_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  window_manager_.setStandardOutputFile(QProcess::nullDevice());
  window_manager_.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable"), QStringLiteral("--startup"),
                                                    QStringLiteral("touch ") + ready});
  if (!window_manager_.waitForStarted(kStartMs)) {
    return QStringLiteral("openbox did not start (scripts/install-deps.sh installs it): ") +
           window_manager_.errorString();
  }
  // The wait ends on either outcome, the ready file or the end of Openbox. The second look at the
  // file tells them apart, so an early exit is reported at once and not after the full 15 seconds.
  if (!QTest::qWaitFor([&] { return QFileInfo::exists(ready) || window_manager_.state() == QProcess::NotRunning; },
                       kStartMs) ||
      !QFileInfo::exists(ready)) {
    return QStringLiteral("openbox never took over the screen");
  }
  return {};
}

QProcessEnvironment AccessibilitySession::BusVariables() const {
  // Starts from an empty environment, so merging the result over another one changes the bus
  // address and nothing else.
  QProcessEnvironment env;
  env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
  return env;
}

QProcessEnvironment AccessibilitySession::ClientVariables() const {
  QProcessEnvironment env = BusVariables();
  env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
  return env;
}

QProcessEnvironment AccessibilitySession::Environment() const {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Inserting a whole environment overwrites variables of the same name, so the private address
  // replaces that of the machine's own session.
  env.insert(BusVariables());
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), PathOf(home_ / "runtime"));
  return env;
}

}  // namespace qv::desktop
