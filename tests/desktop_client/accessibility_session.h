#pragma once
// A private desktop session in which the client can be read as a screen
// reader reads it: a session bus of its own with the accessibility bus on it
// and, when keys must reach the active window as on a desktop, a window
// manager on the X server. Nothing of the machine's own session is touched.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include "tests/support/temp_dir.h"

namespace qv::desktop {

// How long a test of the client on the accessibility bus waits for what it
// expects to come: a welcome, a reading, an event.
constexpr int kReadingWaitMs = 20000;

class AccessibilitySession {
 public:
  enum class WindowManager { kNone, kStarted };

  AccessibilitySession() = default;
  ~AccessibilitySession();
  AccessibilitySession(const AccessibilitySession&) = delete;
  AccessibilitySession& operator=(const AccessibilitySession&) = delete;

  // Starts the session bus, the accessibility bus and, if asked, the window
  // manager on $DISPLAY. Empty when all run; otherwise what did not start,
  // and the test that needs them fails with it.
  QString Start(WindowManager window_manager = WindowManager::kNone);

  // Variables a process needs to be on this session's bus: merged over the
  // system environment (ClientRun::Start takes them as they are).
  QProcessEnvironment BusVariables() const;
  // BusVariables, plus the switch that makes the client tell the
  // accessibility bus about its window without waiting for a reader to ask.
  QProcessEnvironment ClientVariables() const;
  // The system environment with BusVariables.
  QProcessEnvironment Environment() const;

 private:
  QString StartBus();
  QString StartWindowManager();

  qv::test::TempDir home_;
  QString address_;
  qint64 bus_pid_ = 0;
  QProcess launcher_;
  QProcess window_manager_;
};

}  // namespace qv::desktop
