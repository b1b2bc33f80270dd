/*
 * Runs the reader script as a child process in the session's environment, in one of two ways.
 * ReadApplication starts it for a single pass and parses the JSON object it prints;
 * ReadApplicationUntil repeats that until a condition holds. ScreenReaderListener keeps one
 * running that logs to a file in its own folder. Start has to succeed first, after which Events
 * and WaitForEvent learn of events only by reading that file.
 */
#include "tests/desktop_client/screen_reader.h"

#include <QFile>
#include <QJsonDocument>
#include <QTest>

namespace qv::desktop {
namespace {

// The reader library is the distribution's, for its own Python only.
const QString kSystemPython = QStringLiteral("/usr/bin/python3");
constexpr int kReadMs = 30000;

QString LogPath(const qv::test::TempDir& folder) { return QString::fromStdString((folder / "events.jsonl").string()); }

}  // namespace

std::optional<QJsonObject> ReadApplication(const AccessibilitySession& session, qint64 pid) {
  QProcess reader;
  reader.setProcessEnvironment(session.Environment());
  reader.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  reader.start(kSystemPython, {QStringLiteral(QV_SCREEN_READER), QStringLiteral("tree"), QString::number(pid)});
  if (!reader.waitForFinished(kReadMs) || reader.exitStatus() != QProcess::NormalExit || reader.exitCode() != 0) {
    // Only a reader still running after kReadMs needs killing; one that failed to start or exited
    // with an error is already NotRunning.
    if (reader.state() != QProcess::NotRunning) {
      reader.kill();
      reader.waitForFinished(5000);
    }
    return std::nullopt;
  }
  const QJsonDocument document = QJsonDocument::fromJson(reader.readAllStandardOutput());
  if (!document.isObject()) return std::nullopt;
  return document.object();
}

QJsonObject ReadApplicationUntil(const AccessibilitySession& session, qint64 pid,
                                 const std::function<bool(const QJsonObject&)>& holds, int wait_ms) {
  QJsonObject last;
  [[maybe_unused]] const bool held = QTest::qWaitFor(
      [&] {
        // A failed reading leaves the previous one in place, so `holds` is given an empty object
        // until the first success and must cope with it.
        if (const auto read = ReadApplication(session, pid)) last = *read;
        return holds(last);
      },
      wait_ms);
  return last;
}

ScreenReaderListener::~ScreenReaderListener() {
  if (process_.state() != QProcess::NotRunning) {
    process_.kill();
    process_.waitForFinished(5000);
  }
}

QString ScreenReaderListener::Start(const AccessibilitySession& session) {
  process_.setProcessEnvironment(session.Environment());
  process_.setProcessChannelMode(QProcess::ForwardedChannels);
  process_.start(kSystemPython, {QStringLiteral(QV_SCREEN_READER), QStringLiteral("listen"), LogPath(folder_)});
  if (!process_.waitForStarted(kReadMs)) return QStringLiteral("the listener did not start: ") + process_.errorString();
  const bool registered = QTest::qWaitFor(
      [&] {
        QFile log(LogPath(folder_));
        // The listener's exit also ends the wait, so an early failure does not sit out kReadMs;
        // the check below tells the two outcomes apart.
        return !listening() || (log.open(QIODevice::ReadOnly) && log.readLine().contains("\"listening\""));
      },
      kReadMs);
  if (!registered || !listening()) {
    return QStringLiteral("the listener never registered (python3-pyatspi installed for ") + kSystemPython +
           QStringLiteral("?)");
  }
  return {};
}

std::vector<QJsonObject> ScreenReaderListener::Events(qint64 pid) const {
  std::vector<QJsonObject> events;
  QFile log(LogPath(folder_));
  if (!log.open(QIODevice::ReadOnly)) return events;
  while (!log.atEnd()) {
    // The last line may be half written.
    const QJsonDocument line = QJsonDocument::fromJson(log.readLine());
    if (!line.isObject()) continue;
    const QJsonObject event = line.object();
    if (event.value(QStringLiteral("type")).toString() == QLatin1String("listening")) continue;
    // An event logged without a "pid" reads as 0 here, so it is returned only when the caller asks
    // for any process.
    if (pid != 0 && event.value(QStringLiteral("pid")).toInteger() != pid) continue;
    events.push_back(event);
  }
  return events;
}

bool ScreenReaderListener::WaitForEvent(qint64 pid, const std::function<bool(const QJsonObject&)>& matches,
                                        int timeout_ms) const {
  // Each poll reads the log again from the top, so an event logged before this call also satisfies
  // it.
  return QTest::qWaitFor(
      [&] {
        for (const QJsonObject& event : Events(pid)) {
          if (matches(event)) return true;
        }
        return false;
      },
      timeout_ms);
}

}  // namespace qv::desktop
