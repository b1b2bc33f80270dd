/*
 * Runs a test server inside the test process and a real client against it. StartServer, Connect
 * and ActivateMainWindow are called in that order, as each builds on the state the one before it
 * set up. Each returns an empty string or the step that failed.
 */
#include "tests/desktop_client/client_in_room.h"

#include <QtCore/qtestsupport_core.h>

#include <optional>

#include "tools/testserver/test_server.h"

namespace qv::desktop {

ClientInRoom::ClientInRoom() = default;
// Defined here because deleting through the unique_ptr needs the complete TestServer type. Members
// are destroyed in reverse order, so the client ends before its server.
ClientInRoom::~ClientInRoom() = default;

std::string ClientInRoom::StartServer() {
  qv::testserver::ServerOptions options;
  // Port 0 lets the system pick a free port, which port() reports after the start.
  options.port = 0;
  options.room = true;
  options.kept_voice_payloads = 10'000;  // more than a test here talks
  server_ = std::make_unique<qv::testserver::TestServer>(options);
  if (!server_->start()) return "the test server did not start: " + server_->error();
  client_ = std::make_unique<ClientRun>(server_->port());
  return {};
}

std::string ClientInRoom::Connect(const QProcessEnvironment& variables, const QString& nickname, int timeout_ms) {
  if (!client_) return "no server to connect to";
  if (!client_->Start(variables, nickname)) return "the client did not start";
  if (!QTest::qWaitFor([&] { return !server_->welcomed_clients().empty(); }, timeout_ms)) {
    return "the client was never welcomed";
  }
  client_id_ = server_->welcomed_clients().front();
  return {};
}

std::string ClientInRoom::ActivateMainWindow(int timeout_ms) {
  const std::optional<QString> window = WaitForMainWindow(timeout_ms);
  if (!window) return "the main window was never mapped";
  main_window_ = *window;
  if (!Xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), main_window_})) {
    return "the main window could not be given the keyboard";
  }
  return {};
}

}  // namespace qv::desktop
