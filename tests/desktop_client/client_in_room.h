#pragma once
// Where most end-to-end tests start: the test server in room mode on a free
// loopback port, and the real client that connects to it, waited for until
// the server welcomes it and, when a test needs it, its main window has the
// keyboard.

#include <QProcessEnvironment>
#include <QString>
#include <cstdint>
#include <memory>
#include <string>

#include "tests/desktop_client/client_under_x.h"

namespace qv::testserver {
class TestServer;
}

namespace qv::desktop {

class ClientInRoom {
 public:
  ClientInRoom();
  ~ClientInRoom();
  ClientInRoom(const ClientInRoom&) = delete;
  ClientInRoom& operator=(const ClientInRoom&) = delete;

  // Starts the server, and sets up (does not start) the client for it, so a
  // test can give it settings first; empty, or why the server did not start.
  std::string StartServer();
  // Starts the client connecting as `nickname`, with these variables added
  // to its environment, and waits at most timeout_ms for the server to
  // welcome it; empty, or what did not happen.
  std::string Connect(const QProcessEnvironment& variables, const QString& nickname, int timeout_ms);
  // Waits at most timeout_ms for the main window and gives it the keyboard
  // (a window manager does that in its own time); empty, or what did not
  // happen.
  std::string ActivateMainWindow(int timeout_ms);

  // After StartServer.
  qv::testserver::TestServer& server() const { return *server_; }
  ClientRun& client() const { return *client_; }
  // The id the server welcomed the client with (after Connect).
  uint16_t client_id() const { return client_id_; }
  // The X window id of the main window (after ActivateMainWindow).
  const QString& main_window() const { return main_window_; }

 private:
  std::unique_ptr<qv::testserver::TestServer> server_;
  std::unique_ptr<ClientRun> client_;
  uint16_t client_id_ = 0;
  QString main_window_;
};

}  // namespace qv::desktop
