#pragma once
// The real client on an X server, driven as a user drives it: its own
// folders, xdotool for keys and clicks, and a probe that asks whether the
// window still answers. Shared by the end-to-end test and the client
// benchmark.

#include <QPoint>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <string>

#include "tests/support/temp_dir.h"

namespace qv::testserver {
class TestServer;
}

namespace qv::desktop {

// How long a test waits for the client's main window to show.
constexpr int kClientStartMs = 30000;

// The client program this tree builds.
QString BuiltClient();

// One run of the client: its own settings, data and runtime folders, so
// nothing of the user's (or of another run) is read or written.
class ClientRun {
 public:
  // program: the client to run; empty for the one this tree builds.
  explicit ClientRun(uint16_t port, QString program = {});
  ~ClientRun();
  ClientRun(const ClientRun&) = delete;
  ClientRun& operator=(const ClientRun&) = delete;

  // Settings in place before the client starts; false when not written.
  bool WriteSettings(const QByteArray& json);
  // Starts the client connecting to the server as `nickname`; false when
  // the program did not start. extra: variables added to the environment.
  bool Start(const QProcessEnvironment& extra = {}, const QString& nickname = QStringLiteral("smoke"));
  // Starts the client with these arguments only (none: it waits for the user
  // to connect).
  bool StartWith(const QProcessEnvironment& extra, const QStringList& arguments);
  // Everything the client wrote to its standard error so far (it is also
  // passed on to this program's).
  QByteArray Errors();
  // The lines of Errors() that are warnings of the QML engine or of a
  // model's index checks: a healthy client prints none.
  QStringList QtWarnings();
  QProcess& process() { return process_; }
  qint64 pid() const { return process_.processId(); }
  // The client's log folder holds client.log.
  std::filesystem::path ConfigFolder() const { return home_ / "config" / "Quorvelle"; }

 private:
  uint16_t port_;
  QString program_;
  qv::test::TempDir home_;
  QProcess process_;
  QByteArray errors_;
};

// Runs xdotool and gives its standard output, trimmed; none when it failed.
std::optional<QString> Xdotool(const QStringList& arguments);

// A left click at a point of the screen; false when xdotool failed.
bool ClickAtScreen(const QPoint& point);

// The X window id of the client's main window once it is mapped; none when
// it is not (yet).
std::optional<QString> VisibleMainWindow();
// Waits (bounded) for the main window to be mapped.
std::optional<QString> WaitForMainWindow(int timeout_ms);

// Asks the window whether it answers: a short text typed into the chat box
// and Return, timed until the server receives it as the client's chat. The
// interface thread takes keys in order, so a thread busy with anything else
// delays the answer by as long as it is busy.
class ChatProbe {
 public:
  ChatProbe(const qv::testserver::TestServer& server, uint16_t client_id, QString window);
  // Gives the window the keyboard and clicks into the chat box; false when
  // xdotool failed.
  bool FocusChatBox();
  // A left click at a point of the window, from its top left corner.
  bool ClickAt(int x, int y);
  // Milliseconds until the typed probe reached the server, or none when it
  // did not within timeout_ms.
  std::optional<int64_t> Answer(int timeout_ms);

 private:
  const qv::testserver::TestServer& server_;
  uint16_t client_id_;
  QString window_;
  int sent_ = 0;
};

}  // namespace qv::desktop
