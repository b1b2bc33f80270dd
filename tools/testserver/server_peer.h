#pragma once
// One client as the test server sees it: its transport (direction 1), its
// handshake, the faults on its link and the commands that follow "welcome".
// Used on the server's thread only.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/command.h"
#include "core/socket_address.h"
#include "core/transport.h"
#include "core/udp_socket.h"
#include "tools/testserver/link_faults.h"
#include "tools/testserver/server_handshake.h"
#include "tools/testserver/server_options.h"

namespace qv::testserver {

class ServerPeer {
 public:
  struct Hooks {
    std::function<void()> hello_read;
    std::function<void()> challenge_sent;
    std::function<void()> response_read;
    std::function<void(ServerPeer& peer)> welcomed;
    // The text of "welcome"; the bare command when empty.
    std::function<std::string(ServerPeer& peer)> welcome_text;
    std::function<void(ServerPeer& peer, const Command& command)> command_read;
    std::function<void(ServerPeer& peer, const Bytes& payload)> voice_read;
  };

  ServerPeer(UdpSocket& socket, const SocketAddress& address, uint16_t client_id, const ServerOptions& options,
             const ServerIdentity& identity, Hooks hooks);
  ServerPeer(const ServerPeer&) = delete;
  ServerPeer& operator=(const ServerPeer&) = delete;

  void on_datagram(const uint8_t* data, size_t length);
  void tick(int64_t now_ms);

  void send_command(const std::string& text);
  // A voice payload as the client receives it (sequence, talker id, one byte, Opus).
  void send_voice(const Bytes& payload);
  // Ends the attempt with a handshake error message.
  void refuse(uint32_t code, const std::string& text);
  // Ends the connection once every command sent has been acknowledged (or
  // the transport gives up on it).
  void close() { closing_ = true; }

  uint16_t client_id() const { return client_id_; }
  const SocketAddress& address() const { return address_; }
  bool welcomed() const { return welcomed_; }
  // The nonce of the hello this peer answers; empty before the first.
  const Bytes& client_nonce() const { return challenge_ ? challenge_->client_nonce : empty_; }
  // The uid of the identity key the client signed its response with; empty before.
  const std::string& client_uid() const { return client_uid_; }
  // Refused, said "disconnect", closed, or its transport failed: the server drops it.
  bool finished() const {
    return finished_ || transport_->failed() || (closing_ && outbox_.empty() && transport_->pending_count(1) == 0);
  }

 private:
  void on_handshake(const uint8_t* message, size_t length);
  // Challenged and the response not in yet, within the time a puzzle may take.
  bool awaiting_response(int64_t now_ms) const;
  // Hands queued commands to the transport while its send window has room.
  void drain_commands();
  void on_command(const Command& command);

  UdpSocket& socket_;
  SocketAddress address_;
  uint16_t client_id_;
  const ServerOptions& options_;
  const ServerIdentity& identity_;
  Hooks hooks_;
  LinkFaultInjector outgoing_;
  LinkFaultInjector incoming_;
  std::unique_ptr<Transport> transport_;
  std::optional<ChallengeState> challenge_;
  std::deque<std::string> outbox_;
  int64_t challenge_sent_ms_ = 0;
  Bytes empty_;
  std::string client_uid_;
  bool welcomed_ = false;
  bool finished_ = false;
  bool closing_ = false;
};

}  // namespace qv::testserver
