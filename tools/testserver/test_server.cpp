/*
 * Runs a UDP server on one thread that turns each source address into a peer and feeds it that
 * address's datagrams. Each turn of the loop reads what has arrived, carries out queued controls,
 * ticks peers and room, and then drops finished peers. Peers report back through hooks, which
 * count, log and pass commands and voice on to the room or straight to the other peers. While the
 * thread runs, peers and room belong to it; other threads queue closures or copy logs under the
 * mutex, and read atomic counters.
 */
#include "tools/testserver/test_server.h"

#include <algorithm>
#include <utility>

#include "core/clock.h"
#include "core/crypto.h"
#include "core/packet.h"
#include "core/wire_constants.h"

namespace qv::testserver {
namespace {

constexpr int kWaitMs = 2;
constexpr int kMaxDatagramsPerTurn = 256;

// A hello carries its nonce at bytes 5..20 of the payload, which starts
// right after the header in the unencrypted form.
bool is_hello_with_new_nonce(const uint8_t* data, size_t length, const Bytes& nonce) {
  PacketHeader header;
  if (!peek_header(data, length, header) || header.type != PacketType::Handshake) return false;
  if (length < kPacketHeaderSize + kHelloSize || data[kPacketHeaderSize] != kHandshakeHello) return false;
  const uint8_t* sent = data + kPacketHeaderSize + 5;
  // Ranges of different length compare unequal, so with an empty nonce any full hello counts as
  // new; the caller tests for empty itself.
  return !std::equal(sent, sent + kHandshakeNonceSize, nonce.begin(), nonce.end());
}

}  // namespace

TestServer::TestServer(ServerOptions options) : options_(std::move(options)) {
  crypto_init();
  identity_ = ServerIdentity::generate();
  // Copied into an atomic because set_silent() may change it from another thread while run() reads
  // it.
  silent_.store(options_.silent);
}

TestServer::~TestServer() { stop(); }

bool TestServer::start() {
  if (!socket_.open(options_.bind_host, options_.port)) {
    error_ = socket_.last_error();
    return false;
  }
  SocketAddress local;
  if (socket_.local_address(local)) port_ = local.port();
  // The room has to exist before the thread adds peers, since make_hooks() sets welcome_text only
  // when there is one.
  if (options_.room) room_ = std::make_unique<Room>(make_room_link());
  stop_.store(false);
  thread_ = std::thread([this] { run(); });
  return true;
}

// May be called again, as the destructor does after an explicit stop. The join comes first because
// peers_ belongs to the server thread, and the peers go before the socket they hold a reference
// to. Controls still queued at that point are not run.
void TestServer::stop() {
  stop_.store(true);
  if (thread_.joinable()) thread_.join();
  peers_.clear();
  socket_.close();
}

std::vector<uint16_t> TestServer::welcomed_clients() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return welcomed_;
}

std::vector<std::string> TestServer::commands_from(uint16_t client_id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = logs_.find(client_id);
  return found == logs_.end() ? std::vector<std::string>{} : found->second.commands;
}

std::vector<Bytes> TestServer::voice_from(uint16_t client_id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = logs_.find(client_id);
  if (found == logs_.end()) return {};
  return {found->second.voice.begin(), found->second.voice.end()};
}

std::vector<int64_t> TestServer::voice_times_from(uint16_t client_id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = logs_.find(client_id);
  if (found == logs_.end()) return {};
  return {found->second.voice_ms.begin(), found->second.voice_ms.end()};
}

void TestServer::control(std::function<void()> action) {
  std::lock_guard<std::mutex> lock(mutex_);
  controls_.push_back(std::move(action));
}

void TestServer::send_command(uint16_t client_id, const std::string& text) {
  control([this, client_id, text] {
    if (ServerPeer* peer = peer_by_id(client_id)) peer->send_command(text);
  });
}

void TestServer::send_voice(uint16_t client_id, const Bytes& payload) {
  control([this, client_id, payload] {
    if (ServerPeer* peer = peer_by_id(client_id)) peer->send_voice(payload);
  });
}

void TestServer::refuse(uint16_t client_id, uint32_t code, const std::string& text) {
  control([this, client_id, code, text] {
    if (ServerPeer* peer = peer_by_id(client_id)) peer->refuse(code, text);
  });
}

void TestServer::run_controls() {
  std::deque<std::function<void()>> pending;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Swapping the queue out lets the actions run without the mutex, so other threads can go on
    // queueing; what they add now waits for the next turn.
    pending.swap(controls_);
  }
  for (auto& action : pending) action();
}

void TestServer::run() {
  Bytes datagram(kMaxDatagramSize);
  while (!stop_.load()) {
    // The short wait bounds the pause between ticks when nothing arrives, and also how long stop()
    // waits for an idle loop.
    socket_.wait_readable(kWaitMs);
    // The cap keeps steady traffic from holding off controls and ticks; a dropped datagram uses up
    // one of the 256 as well.
    for (int i = 0; i < kMaxDatagramsPerTurn; ++i) {
      SocketAddress source;
      const int received = socket_.receive_from(datagram.data(), static_cast<int>(datagram.size()), source);
      if (received == UdpSocket::kDropped) continue;
      if (received <= 0) break;
      datagrams_.fetch_add(1);
      if (!silent_.load()) on_datagram(source, datagram.data(), static_cast<size_t>(received));
    }
    // Silence still drains and counts datagrams, but controls stay queued and no peer is ticked
    // until it ends.
    if (silent_.load()) continue;
    run_controls();
    const int64_t now = monotonic_ms();
    for (auto& peer : peers_) peer->tick(now);
    if (room_) room_->tick(now);
    // Peers are removed here, outside the loops over peers_, because a hook or the room may only
    // mark a peer as closing while those loops run.
    drop_peers([](const ServerPeer& peer) { return peer.finished(); });
  }
}

ServerPeer* TestServer::find_peer(const SocketAddress& address) {
  for (auto& peer : peers_) {
    if (peer->address() == address) return peer.get();
  }
  return nullptr;
}

ServerPeer* TestServer::peer_by_id(uint16_t client_id) {
  for (auto& peer : peers_) {
    if (peer->client_id() == client_id) return peer.get();
  }
  return nullptr;
}

void TestServer::drop_peers(const std::function<bool(const ServerPeer&)>& which) {
  if (room_) {
    for (auto& peer : peers_) {
      if (which(*peer)) room_->leave(peer->client_id(), "connection lost");
    }
  }
  std::erase_if(peers_, [&which](const std::unique_ptr<ServerPeer>& peer) { return which(*peer); });
}

ServerPeer& TestServer::add_peer(const SocketAddress& address) {
  // Ids start at 1 and go up with each peer, so an address that starts over gets a new id and a
  // new log. Peers are held by pointer, so references to them survive growth of the vector.
  peers_.push_back(
      std::make_unique<ServerPeer>(socket_, address, next_client_id_++, options_, identity_, make_hooks()));
  return *peers_.back();
}

void TestServer::on_datagram(const SocketAddress& source, const uint8_t* data, size_t length) {
  ServerPeer* peer = find_peer(source);
  // A new attempt from an address already known (the port came round again)
  // starts over with a fresh transport.
  if (peer != nullptr && is_hello_with_new_nonce(data, length, peer->client_nonce()) && !peer->client_nonce().empty()) {
    drop_peers([peer](const ServerPeer& known) { return &known == peer; });
    peer = nullptr;
  }
  if (peer == nullptr) {
    PacketHeader header;
    // Only a handshake datagram may create a peer; stray packets from unknown addresses are
    // ignored.
    if (!peek_header(data, length, header) || header.type != PacketType::Handshake) return;
    peer = &add_peer(source);
  }
  peer->on_datagram(data, length);
}

void TestServer::relay_voice(const ServerPeer& talker, const Bytes& payload) {
  // Sent: sequence (2), one byte, Opus. Relayed: sequence, talker id (2), that byte, Opus.
  if (payload.size() < kVoiceSendHeaderSize) return;
  Bytes relayed(payload.begin(), payload.begin() + 2);
  put_u16_be(relayed, talker.client_id());
  relayed.insert(relayed.end(), payload.begin() + 2, payload.end());
  if (room_) {
    // A payload of just the header carries no Opus, which the room is told as a flag. The relayed
    // form is two bytes longer, so 3 bytes become 5.
    room_->on_voice(talker.client_id(), payload.size() == kVoiceSendHeaderSize, monotonic_ms());
    for (uint16_t listener : room_->voice_audience(talker.client_id())) {
      if (ServerPeer* peer = peer_by_id(listener)) peer->send_voice(relayed);
    }
    if (ServerPeer* self = options_.echo_voice ? peer_by_id(talker.client_id()) : nullptr) self->send_voice(relayed);
    return;
  }
  for (auto& peer : peers_) {
    if (!peer->welcomed() || (peer.get() == &talker && !options_.echo_voice)) continue;
    peer->send_voice(relayed);
  }
}

ServerPeer::Hooks TestServer::make_hooks() {
  ServerPeer::Hooks hooks;
  hooks.hello_read = [this] { hellos_.fetch_add(1); };
  hooks.challenge_sent = [this] { challenges_.fetch_add(1); };
  hooks.response_read = [this] { responses_.fetch_add(1); };
  hooks.welcomed = [this](ServerPeer& peer) {
    std::lock_guard<std::mutex> lock(mutex_);
    welcomed_.push_back(peer.client_id());
    logs_[peer.client_id()];
  };
  hooks.command_read = [this](ServerPeer& peer, const Command& command) {
    {
      // The lock covers the log entry only and is released before the room handles the command and
      // sends its replies.
      std::lock_guard<std::mutex> lock(mutex_);
      logs_[peer.client_id()].commands.push_back(command.serialize());
    }
    if (room_) room_->on_command(peer.client_id(), peer.client_uid(), command);
  };
  if (room_) hooks.welcome_text = [this](ServerPeer& peer) { return room_->welcome_for(peer.client_id()); };
  hooks.voice_read = [this](ServerPeer& peer, const Bytes& payload) {
    voice_payloads_.fetch_add(1);
    if (options_.kept_voice_payloads > 0) {
      std::lock_guard<std::mutex> lock(mutex_);
      ClientLog& log = logs_[peer.client_id()];
      log.voice.push_back(payload);
      log.voice_ms.push_back(monotonic_ms());
      // Both deques are trimmed together so that equal indexes stay one payload and its time. With
      // a limit of 2, the third payload pushes out the first.
      if (log.voice.size() > options_.kept_voice_payloads) {
        log.voice.pop_front();
        log.voice_ms.pop_front();
      }
    }
    relay_voice(peer, payload);
  };
  return hooks;
}

RoomLink TestServer::make_room_link() {
  RoomLink link;
  // The peer is looked up on every call, so an id whose peer has been dropped is simply ignored.
  link.send = [this](uint16_t client_id, const std::string& text) {
    if (ServerPeer* peer = peer_by_id(client_id)) peer->send_command(text);
  };
  link.close = [this](uint16_t client_id) {
    if (ServerPeer* peer = peer_by_id(client_id)) peer->close();
  };
  return link;
}

}  // namespace qv::testserver
