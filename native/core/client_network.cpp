// The network thread of a client: the loop, the transport's handlers, the
// handshake glue and the voice pump.
#include <algorithm>
#include <climits>
#include <cmath>
#include <exception>
#include <string>
#include <utility>

#include "core/client.h"
#include "core/clock.h"
#include "core/handshake.h"
#include "core/log.h"
#include "core/packet.h"
#include "core/session_commands.h"
#include "core/thread_priority.h"
#include "core/wire_constants.h"

namespace qv {
namespace {

// Datagrams read in one turn, so a flood cannot starve the rest of the turn.
constexpr int kMaxDatagramsPerTurn = 256;
// At most 15 characters, the system's limit for a thread name.
constexpr const char* kNetworkThreadName = "qv-network";

}  // namespace

int32_t ping_from_srtt(double srtt_ms) {
  if (std::isnan(srtt_ms)) return 0;
  if (srtt_ms >= static_cast<double>(INT32_MAX)) return INT32_MAX;
  if (srtt_ms <= static_cast<double>(INT32_MIN)) return INT32_MIN;
  return static_cast<int32_t>(srtt_ms);
}

void Client::network_loop() {
  // Where the system does not allow it, the thread runs as it always did.
  prepare_voice_thread(kNetworkThreadName);
  // Nothing may escape the thread: std::terminate would take the host
  // program down with the connection.
  try {
    run_network_turns();
    set_status(kDisconnected);
  } catch (const std::exception& error) {
    end_with_internal_error(error.what());
  } catch (...) {
    end_with_internal_error("unknown exception");
  }
  {
    std::lock_guard<std::mutex> lock(send_mutex_);
    network_running_ = false;
  }
  send_progress_.notify_all();
}

void Client::end_with_internal_error(const char* what) noexcept {
  try {
    const std::string reason = std::string("internal error: ") + what;
    if (log_level() >= kLogError) log_write(kLogError, "client", reason);
    on_connection_lost(reason);
  } catch (...) {
    // Not even the event could be made; the status still says the connection is over.
    status_.store(kDisconnected);
  }
}

void Client::run_network_turns() {
  Bytes datagram(kMaxDatagramSize);
  while (!stop_requested_.load()) {
    socket_.wait_readable_or_woken(turn_wait_ms(monotonic_ms()), wakeup_);
    network_turns_.fetch_add(1);
    for (int i = 0; i < kMaxDatagramsPerTurn; ++i) {
      SocketAddress source;
      const int received = socket_.receive_from(datagram.data(), static_cast<int>(datagram.size()), source);
      if (received == UdpSocket::kDropped) continue;
      if (received <= 0) break;
      if (source == server_address_) transport_->on_datagram(datagram.data(), static_cast<size_t>(received));
    }
    // A refusal or a kick read just now ends the connection: nothing more goes out.
    if (stop_requested_.load()) break;

    if (!repeat_handshake_if_due(monotonic_ms())) break;
    drain_send_queue();
    pump_voice();
    // Read after this turn's sends, so no stamp the timers compare with is
    // later than the time they are judged by: a clock put back between the
    // two (as tests do) would make a packet sent this turn look long overdue.
    transport_->tick(monotonic_ms());
    ping_ms_.store(ping_from_srtt(transport_->srtt_ms()));
    if (transport_->failed()) break;
  }
}

int Client::turn_wait_ms(int64_t now) const {
  // Datagrams, queued commands and captured frames end the sleep themselves;
  // only the timers need a deadline.
  int64_t next = transport_->next_timer_ms();
  if (!handshake_answered()) next = std::min(next, last_handshake_send_ms_ + kHandshakeResendMs + 1);
  const int64_t wait = std::clamp<int64_t>(next - now, 0, monotonic_wait_limit_ms());
  return static_cast<int>(std::min<int64_t>(wait, INT_MAX));
}

bool Client::repeat_handshake_if_due(int64_t now) {
  if (handshake_answered() || now - last_handshake_send_ms_ <= kHandshakeResendMs) return true;
  if (handshake_sends_ >= kMaxHandshakeSends) {
    report_connect_error(1, "the server did not respond");
    return false;
  }
  // Stamped before it goes out, so an answer can never find an older stamp.
  last_handshake_send_ms_ = monotonic_ms();
  ++handshake_sends_;
  transport_->send_handshake(handshake_message_.data(), handshake_message_.size());
  return true;
}

void Client::drain_send_queue() {
  std::lock_guard<std::mutex> lock(send_mutex_);
  // Handing over the whole queue at once would let a burst of large commands
  // overflow the send window of a healthy connection; what waits here is sent
  // as acknowledgements free the window.
  while (!send_queue_.empty() && transport_->has_keys() && !transport_->failed() &&
         transport_->pending_count(0) < kSendWindowPieces) {
    transport_->send_command(send_queue_.front(), 0);
    send_queue_.pop_front();
  }
  // A disconnect may be waiting for its goodbye to leave.
  if (send_queue_.empty()) send_progress_.notify_all();
}

void Client::pump_voice() {
  if (status_.load() != kConnected || !transport_->has_keys()) return;
  uint8_t opus[kMaxOpusPacketSize];
  while (audio_.pop_capture_frame(capture_frame_)) {
    if (audio_.should_transmit(capture_frame_)) {
      const int length = audio_.encode_frame(capture_frame_, opus, static_cast<int>(sizeof opus));
      if (length <= 0) continue;
      send_voice_payload(opus, static_cast<size_t>(length));
      was_talking_ = true;
    } else if (was_talking_) {
      send_voice_payload(nullptr, 0);
      was_talking_ = false;
    }
  }
}

void Client::send_voice_payload(const uint8_t* opus, size_t length) {
  Bytes payload;
  payload.reserve(kVoiceSendHeaderSize + length);
  put_u16_be(payload, voice_sequence_);
  put_u8(payload, 0);
  if (length > 0) payload.insert(payload.end(), opus, opus + length);
  ++voice_sequence_;
  transport_->send_voice(PacketType::Voice0, payload.data(), payload.size());
}

void Client::on_command(const Command& command) {
  // A kick, a ban, a refusal or a loss ended the session: whatever the
  // server sent after it, in the same turn or the same datagram, belongs to
  // no session the caller still has.
  if (status_.load() == kDisconnected) return;
  const std::string& name = command.name;
  if (name == "connected") {
    const auto id = static_cast<uint16_t>(command.get_int("clid", 0, 0) & 0xFFFF);
    client_id_.store(id);
    transport_->client_id = id;
    if (!connected_read_) {
      connected_read_ = true;
      queue_command(clientinit_text(nickname_, password_, connection_ticket_));
    }
  } else if (name == "welcome") {
    set_status(kConnected);
  } else if (name == "userleft") {
    for (size_t record = 0; record < command.records.size(); ++record) {
      const auto id = static_cast<uint16_t>(command.get_int("clid", record, 0) & 0xFFFF);
      if (id != 0) audio_.remove_stream(id);
    }
  } else if (name == "kicked" || name == "banned") {
    if (log_level() >= kLogInfo) log_write(kLogInfo, "client", name + " by the server");
    set_status(kDisconnected);
    stop_requested_.store(true);
  }
  forward_event(command);
}

void Client::on_voice_packet(const uint8_t* payload, size_t length) {
  if (length < kVoiceReceiveHeaderSize || status_.load() == kDisconnected) return;
  const uint16_t sequence = read_u16_be(payload);
  const uint16_t talker = read_u16_be(payload + 2);
  audio_.on_voice(talker, sequence, payload + kVoiceReceiveHeaderSize, length - kVoiceReceiveHeaderSize);
}

void Client::on_handshake(const uint8_t* payload, size_t length) {
  const ClientHandshakeState state{identity_, ephemeral_, client_nonce_, handshake_done_};
  HandshakeReply reply = client_handshake_reply(state, payload, length, &stop_requested_);
  if (reply.outcome == HandshakeReply::Outcome::kIgnored || reply.outcome == HandshakeReply::Outcome::kCancelled) {
    return;
  }
  if (reply.outcome == HandshakeReply::Outcome::kFailed) {
    if (!reply.response.empty()) transport_->send_handshake(reply.response.data(), reply.response.size());
    report_connect_error(reply.error_id, reply.error_text);
    return;
  }
  // A lost response would leave the server waiting for it and the client
  // waiting for the server: it goes out again until a sealed packet comes.
  handshake_message_ = std::move(reply.response);
  last_handshake_send_ms_ = monotonic_ms();
  handshake_sends_ = 1;
  transport_->send_handshake(handshake_message_.data(), handshake_message_.size());
  transport_->set_session_keys(reply.keys);
  handshake_done_ = true;
}

void Client::on_transport_failed(const std::string& reason) {
  // Before "connected" the caller has no connection to lose: the attempt failed.
  if (connected_read_) {
    on_connection_lost(reason);
  } else {
    report_connect_error(1, "the server did not respond");
  }
}

void Client::on_connection_lost(const std::string& reason) {
  if (log_level() >= kLogWarn) log_write(kLogWarn, "client", "connection lost: " + reason);
  push_event(connection_lost_text(reason));
  set_status(kDisconnected);
}

}  // namespace qv
