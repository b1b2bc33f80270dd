#pragma once
// What a screen reader gets of the client, through screen_reader.py (the
// system's reader library, for the system's own Python): one reading of a
// process's whole window tree, or every event of the bus as it comes.

#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "tests/desktop_client/accessibility_session.h"
#include "tests/support/temp_dir.h"

namespace qv::desktop {

// Every object of that process's application as the reader finds it now
// (see screen_reader.py for the fields); none while the process is not
// (yet) listed on the bus or the reading failed.
std::optional<QJsonObject> ReadApplication(const AccessibilitySession& session, qint64 pid);

// Reads the application until `holds` is true of a reading or wait_ms have
// passed; the last reading either way (the caller's checks report one that
// never held).
QJsonObject ReadApplicationUntil(const AccessibilitySession& session, qint64 pid,
                                 const std::function<bool(const QJsonObject&)>& holds, int wait_ms);

// A reader listening to the bus the whole time, as a screen reader does: it
// asks each event's source about itself while the client goes on, which is
// what a window must bear.
class ScreenReaderListener {
 public:
  ScreenReaderListener() = default;
  ~ScreenReaderListener();
  ScreenReaderListener(const ScreenReaderListener&) = delete;
  ScreenReaderListener& operator=(const ScreenReaderListener&) = delete;

  // Starts listening and waits until the listeners are registered. Empty
  // when it listens; otherwise why not.
  QString Start(const AccessibilitySession& session);
  bool listening() const { return process_.state() == QProcess::Running; }

  // Every event logged so far from that process (0: from any), oldest first.
  // Each has "type", "detail1", "detail2", "text" and, unless the source was
  // gone when asked ("error"), its "pid", "role", "name" and "states".
  std::vector<QJsonObject> Events(qint64 pid = 0) const;
  // Waits (bounded) for an event of that process that `matches`.
  bool WaitForEvent(qint64 pid, const std::function<bool(const QJsonObject&)>& matches, int timeout_ms) const;

 private:
  qv::test::TempDir folder_;
  QProcess process_;
};

}  // namespace qv::desktop
