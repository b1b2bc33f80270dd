#include "tools/testserver/server_peer.h"

#include <utility>

#include "core/clock.h"
#include "core/identity.h"
#include "core/wire_constants.h"

namespace qv::testserver {
namespace {

// How long a challenged client may take to answer: its puzzle may use the
// whole try budget, which can take longer than the 30 s of silence that end
// a connection. The client does not count that time as silence either.
constexpr int64_t kResponseWaitMs = 120'000;

}  // namespace

ServerPeer::ServerPeer(UdpSocket& socket, const SocketAddress& address, uint16_t client_id,
                       const ServerOptions& options, const ServerIdentity& identity, Hooks hooks)
    : socket_(socket),
      address_(address),
      client_id_(client_id),
      options_(options),
      identity_(identity),
      hooks_(std::move(hooks)),
      outgoing_(options.faults, 2u * client_id,
                [this](const Bytes& datagram) {
                  socket_.send_to(address_, datagram.data(), static_cast<int>(datagram.size()));
                }),
      incoming_(options.faults, 2u * client_id + 1u,
                [this](const Bytes& datagram) { transport_->on_datagram(datagram.data(), datagram.size()); }) {
  transport_ = std::make_unique<Transport>(
      [this](const uint8_t* data, size_t length) {
        Bytes datagram(data, data + length);
        PacketHeader header;
        // Handshake messages are exempt from the faults: a refusal goes out
        // once, and the peer is gone after it.
        if (peek_header(data, length, header) && header.type == PacketType::Handshake) {
          socket_.send_to(address_, data, static_cast<int>(length));
        } else {
          outgoing_.pass(datagram);
        }
      },
      address, kDirectionServer);
  transport_->handshake_handler = [this](const uint8_t* message, size_t length) { on_handshake(message, length); };
  transport_->command_handler = [this](const Command& command) { on_command(command); };
  transport_->voice_handler = [this](uint8_t, const uint8_t* payload, size_t length) {
    if (hooks_.voice_read) hooks_.voice_read(*this, Bytes(payload, payload + length));
  };
}

void ServerPeer::on_datagram(const uint8_t* data, size_t length) {
  PacketHeader header;
  if (peek_header(data, length, header) && header.type == PacketType::Handshake) {
    transport_->on_datagram(data, length);
    return;
  }
  incoming_.pass(Bytes(data, data + length));
}

void ServerPeer::tick(int64_t now_ms) {
  outgoing_.flush();
  incoming_.flush();
  // Before the keys the transport's tick only counts silence.
  if (!awaiting_response(now_ms)) transport_->tick(now_ms);
  drain_commands();
}

bool ServerPeer::awaiting_response(int64_t now_ms) const {
  return challenge_ && !transport_->has_keys() && now_ms - challenge_sent_ms_ <= kResponseWaitMs;
}

void ServerPeer::send_command(const std::string& text) {
  outbox_.push_back(text);
  drain_commands();
}

void ServerPeer::drain_commands() {
  while (!outbox_.empty() && transport_->has_keys() && !transport_->failed() &&
         transport_->pending_count(1) < kSendWindowPieces) {
    transport_->send_command(outbox_.front(), 1);
    outbox_.pop_front();
  }
}

void ServerPeer::send_voice(const Bytes& payload) {
  transport_->send_voice(PacketType::Voice1, payload.data(), payload.size());
}

void ServerPeer::refuse(uint32_t code, const std::string& text) {
  const Bytes message = write_refusal(code, text);
  transport_->send_handshake(message.data(), message.size());
  finished_ = true;
}

void ServerPeer::on_handshake(const uint8_t* message, size_t length) {
  if (length == 0 || finished_) return;
  if (message[0] == 0) {
    Bytes nonce;
    if (!read_hello(message, length, nonce)) return;
    if (hooks_.hello_read) hooks_.hello_read();
    if (options_.refusal) {
      refuse(options_.refusal->code, options_.refusal->text);
      return;
    }
    if (transport_->has_keys()) return;
    // Hellos repeat until the challenge arrives: answer each with the same one.
    if (!challenge_ || challenge_->client_nonce != nonce) {
      challenge_ = ChallengeState::make(nonce, options_.difficulty, options_.puzzle_seed);
    }
    const Bytes challenge = write_challenge(*challenge_, identity_, options_.corrupt_signature);
    transport_->send_handshake(challenge.data(), challenge.size());
    challenge_sent_ms_ = monotonic_ms();
    if (hooks_.challenge_sent) hooks_.challenge_sent();
    return;
  }
  if (message[0] != 2 || !challenge_ || transport_->has_keys()) return;
  if (hooks_.response_read) hooks_.response_read();
  const ResponseCheck check = check_response(*challenge_, message, length);
  if (!check.accepted) {
    refuse(2, "handshake refused: " + check.problem);
    return;
  }
  transport_->set_session_keys(check.keys);
  client_uid_ = Identity{check.client_identity, {}, 0}.uid();
  // Told before the welcome goes out: a test that has read the welcome can
  // count on the server's list of welcomed clients holding this one.
  if (hooks_.welcomed) hooks_.welcomed(*this);
  Command connected("connected");
  connected.add_int("clid", client_id_);
  send_command(connected.serialize());
  send_command(hooks_.welcome_text ? hooks_.welcome_text(*this) : "welcome");
  welcomed_ = true;
  outgoing_.arm();
  incoming_.arm();
  for (const std::string& text : options_.script) send_command(text);
}

void ServerPeer::on_command(const Command& command) {
  if (hooks_.command_read) hooks_.command_read(*this, command);
  if (command.name == "disconnect") finished_ = true;
}

}  // namespace qv::testserver
