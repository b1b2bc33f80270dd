/*
 * Carries commands, voice and handshake messages to and from one peer as datagrams. Commands are
 * cut into numbered pieces that wait in their channel's pending map until acknowledged; the
 * receiving side puts them back in order and joins them before command_handler runs. Voice, pings,
 * pongs and acks are sent once and pass a replay window on arrival. The caller drives everything
 * by handing datagrams to on_datagram and the time to tick; no lock is taken here, so one thread
 * at a time must use a transport. A failure is final: commands, voice, arriving datagrams and
 * ticks are then ignored.
 */
#include "core/transport.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/clock.h"
#include "core/log.h"
#include "core/text_util.h"

namespace qv {
namespace {

// Sealed packet types that are not reliable pieces: their counters advance
// the receive counter and pass through the replay window.
bool is_unreliable_sealed(uint8_t type) {
  return type == PacketType::Voice0 || type == PacketType::Voice1 || type == PacketType::Ping ||
         type == PacketType::Pong || type == PacketType::Ack0 || type == PacketType::Ack1;
}

Transport::DatagramSender socket_sender(UdpSocket* socket, const SocketAddress& peer) {
  // The lambda keeps its own copy of the peer address but only a pointer to the socket, so the
  // socket must outlive the transport that sends through it.
  return [socket, peer](const uint8_t* data, size_t length) {
    // A refused send is not noticed: the timers resend reliable pieces.
    if (socket != nullptr) (void)socket->send_to(peer, data, static_cast<int>(length));
  };
}

}  // namespace

Transport::Transport(UdpSocket* socket, const SocketAddress& peer, uint8_t send_direction)
    : Transport(socket_sender(socket, peer), peer, send_direction) {}

// The silence clock starts at construction, so a peer that never answers also runs into the
// timeout in tick.
Transport::Transport(DatagramSender sender, const SocketAddress& peer, uint8_t send_direction)
    : sender_(std::move(sender)),
      peer_(peer),
      send_direction_(send_direction),
      receive_direction_(send_direction == kDirectionClient ? kDirectionServer : kDirectionClient),
      last_receive_ms_(monotonic_ms()) {}

void Transport::send_datagram(const Bytes& datagram) {
  if (sender_) sender_(datagram.data(), datagram.size());
}

void Transport::fail(const std::string& reason) {
  if (failed_) return;
  // Set before the handler runs, so a second failure raised from inside it returns at once; the
  // first reason is kept and lost_handler is called at most once.
  failed_ = true;
  failure_reason_ = reason;
  if (lost_handler) lost_handler(reason);
}

void Transport::set_session_keys(const SessionKeys& keys) { keys_ = keys; }

void Transport::refresh_receive_time() { last_receive_ms_ = monotonic_ms(); }

size_t Transport::pending_count(int channel) const {
  if (channel != 0 && channel != 1) return 0;
  return channels_[static_cast<size_t>(channel)].pending.size();
}

int64_t Transport::retransmit_timeout(uint32_t tries) const {
  // Smoothed round trip plus four deviations: 100 ms and 50 ms give 300 ms before clamping. The
  // backoff then multiplies this once per try up to its limit, and kMaxRtoMs caps the result.
  double wait = std::clamp(srtt_ms_ + 4.0 * rttvar_ms_, kMinRtoBaseMs, kMaxRtoBaseMs);
  for (uint32_t i = 0; i < std::min(tries, kMaxRtoBackoffTries); ++i) wait *= kRtoBackoff;
  return static_cast<int64_t>(std::min(wait, kMaxRtoMs));
}

void Transport::update_rtt(double sample_ms) {
  if (!have_rtt_) {
    srtt_ms_ = sample_ms;
    rttvar_ms_ = sample_ms / 2.0;
    have_rtt_ = true;
    return;
  }
  // The deviation must be updated first because it needs the old average. From a first sample of
  // 100 (average 100, deviation 50), a sample of 180 gives a deviation of 57.5 and then an average
  // of 110.
  rttvar_ms_ = 0.75 * rttvar_ms_ + 0.25 * std::fabs(srtt_ms_ - sample_ms);
  srtt_ms_ = 0.875 * srtt_ms_ + 0.125 * sample_ms;
}

// ---- Sending ----------------------------------------------------------------

void Transport::send_command(std::string_view text, int channel) {
  if (failed_ || (channel != 0 && channel != 1)) return;
  send_reliable(static_cast<uint8_t>(PacketType::Reliable0 | channel), reinterpret_cast<const uint8_t*>(text.data()),
                text.size());
}

void Transport::send_reliable(uint8_t type, const uint8_t* data, size_t length) {
  ChannelState& channel = channels_[type == PacketType::Reliable0 ? 0 : 1];
  // Checked once per message: a message that starts below the limit goes
  // out whole, so the receiver never sees half of it.
  if (channel.pending.size() >= kSendWindowPieces) {
    fail("send window overflow");
    return;
  }
  const SessionKeys* keys = has_keys() ? &keys_ : nullptr;
  size_t offset = 0;
  // The body runs at least once, so an empty message still goes out as one final piece and takes a
  // sequence number; the receiving side acknowledges it but calls no handler.
  do {
    const size_t piece = std::min(length - offset, kMaxPacketPayload);
    const bool last = offset + piece == length;
    const uint32_t sequence = channel.next_send_seq++;
    PendingPacket pending;
    // The header takes only the low 16 bits of the sequence and the upper 16 go in separately:
    // 0x00012345 is split into 0x2345 and 1. The receiver has to rebuild the same upper half
    // before it can decode.
    if (!encode_packet(type, last ? 0 : kFlagMoreFragments, static_cast<uint16_t>(sequence), client_id, sequence >> 16,
                       send_direction_, keys, data + offset, piece, pending.datagram)) {
      fail("packet encode failed");
      return;
    }
    const int64_t now = monotonic_ms();
    pending.first_send_ms = now;
    pending.next_resend_ms = now + retransmit_timeout(0);
    pending.tries = 1;
    // pending has been moved from, so the datagram is sent from the stored entry. tick resends
    // these same bytes, so a resent piece keeps its sequence number.
    const Bytes& datagram = channel.pending.insert_or_assign(sequence, std::move(pending)).first->second.datagram;
    send_datagram(datagram);
    offset += piece;
  } while (offset < length);
}

void Transport::send_unreliable(uint8_t type, uint8_t flags, const SessionKeys* keys, const uint8_t* payload,
                                size_t length) {
  const uint32_t counter = take_send_counter(type);
  // Handshake packets are never sealed, and their nonce takes no high counter bits.
  const uint32_t counter_high = type == PacketType::Handshake ? 0 : counter >> 16;
  Bytes datagram;
  // A packet that cannot be encoded is just skipped here, whereas in send_reliable it fails the
  // transport, since a missing piece would hold up its channel.
  if (encode_packet(type, flags, static_cast<uint16_t>(counter), client_id, counter_high, send_direction_, keys,
                    payload, length, datagram)) {
    send_datagram(datagram);
  }
}

void Transport::send_voice(uint8_t type, const uint8_t* payload, size_t length) {
  // Voice before the keys are set is dropped, neither queued nor sent unsealed.
  if (failed_ || !has_keys() || (type != PacketType::Voice0 && type != PacketType::Voice1)) return;
  send_unreliable(type, 0, &keys_, payload, length);
}

void Transport::send_handshake(const uint8_t* message, size_t length) {
  send_unreliable(PacketType::Handshake, kFlagUnencrypted, nullptr, message, length);
}

void Transport::send_ack(uint8_t data_type, uint32_t sequence) {
  const uint8_t ack_type = data_type == PacketType::Reliable0 ? PacketType::Ack0 : PacketType::Ack1;
  Bytes payload;
  // The payload names the acknowledged piece by its full 32-bit sequence, so on_ack can look it up
  // directly; the header's own number comes from the ack type's counter.
  put_u32_be(payload, sequence);
  send_unreliable(ack_type, 0, has_keys() ? &keys_ : nullptr, payload.data(), payload.size());
}

// ---- Receiving --------------------------------------------------------------

void Transport::on_datagram(const uint8_t* data, size_t length) {
  if (failed_) return;
  PacketHeader header;
  if (!peek_header(data, length, header)) return;

  const uint8_t type = header.type;
  uint32_t full = 0;
  if (type == PacketType::Reliable0 || type == PacketType::Reliable1) {
    // Only 16 bits arrive, so the full number is worked out from the one expected next: per
    // channel for reliable pieces, per type for the other sealed packets.
    full = rebuild_counter(channels_[type - PacketType::Reliable0].next_expected_seq, header.sequence);
  } else if (type != PacketType::Handshake) {
    full = rebuild_counter(receive_counters_[type], header.sequence);
  }

  // A replayed copy is dropped before it can refresh the silence clock or be
  // acted on again.
  if (is_unreliable_sealed(type) && !replay_[type].is_fresh(full)) {
    if (log_level() >= kLogTrace) {
      log_write(kLogTrace, "peer", format_text("dropped replayed packet from %s", endpoint_text(peer_).c_str()));
    }
    return;
  }

  Bytes payload;
  const uint32_t counter_high = type == PacketType::Handshake ? 0 : full >> 16;
  if (!decode_packet(data, length, counter_high, receive_direction_, has_keys() ? &keys_ : nullptr, header, payload)) {
    if (log_level() >= kLogTrace) {
      log_write(kLogTrace, "peer", format_text("dropped undecodable packet from %s", endpoint_text(peer_).c_str()));
    }
    return;
  }
  // Reached only after decoding succeeds, so undecodable datagrams cannot keep a silent connection
  // alive.
  last_receive_ms_ = monotonic_ms();
  if (type != PacketType::Handshake) sealed_received_ = true;

  if (is_unreliable_sealed(type)) {
    // Marked only now, although freshness was checked before decoding: a packet that fails to
    // decode must not use up the number of the real one.
    replay_[type].mark(full);
    // The counter only moves forward: at 10, a late packet 7 leaves it alone, while packet 12
    // moves it to 13.
    if (full >= receive_counters_[type]) receive_counters_[type] = full + 1;
  }

  switch (type) {
    case PacketType::Voice0:
    case PacketType::Voice1:
      if (voice_handler) voice_handler(type, payload.data(), payload.size());
      break;
    case PacketType::Reliable0:
    case PacketType::Reliable1:
      deliver_in_order(type - PacketType::Reliable0, type, header, payload, full);
      break;
    case PacketType::Ping:
      // The payload goes back unchanged, so the stamp returns to the side whose clock made it and
      // the two clocks need not agree.
      send_unreliable(PacketType::Pong, 0, &keys_, payload.data(), payload.size());
      break;
    case PacketType::Pong:
      on_pong(payload);
      break;
    case PacketType::Ack0:
    case PacketType::Ack1:
      on_ack(type - PacketType::Ack0, payload);
      break;
    case PacketType::Handshake:
      if (handshake_handler) {
        handshake_handler(payload.data(), payload.size());
        // The handler may have spent a long time (the connection puzzle);
        // that time was not the peer's silence.
        refresh_receive_time();
      }
      break;
    default:
      break;
  }
}

void Transport::on_pong(const Bytes& payload) {
  if (payload.size() < 8) return;
  const uint64_t stamp = read_u64_be(payload.data());
  const int64_t now = monotonic_ms();
  // Only a stamp this side could have sent recently gives a sample; a forged
  // or ancient one would skew the estimate without bound.
  if (now < 0 || stamp > static_cast<uint64_t>(now)) return;
  const uint64_t age = static_cast<uint64_t>(now) - stamp;
  if (age > static_cast<uint64_t>(kMaxPongAgeMs)) return;
  update_rtt(static_cast<double>(age));
}

void Transport::on_ack(int channel_index, const Bytes& payload) {
  if (payload.size() < 4) return;
  ChannelState& channel = channels_[static_cast<size_t>(channel_index)];
  const auto found = channel.pending.find(read_u32_be(payload.data()));
  // A repeated ack finds its piece already gone and changes nothing, so it gives no second
  // round-trip sample.
  if (found == channel.pending.end()) return;
  // Only a piece sent once tells how long one round trip took.
  if (found->second.tries == 1) update_rtt(static_cast<double>(monotonic_ms() - found->second.first_send_ms));
  channel.pending.erase(found);
}

void Transport::deliver_in_order(int channel_index, uint8_t type, const PacketHeader& header, Bytes& payload,
                                 uint32_t sequence) {
  ChannelState& channel = channels_[static_cast<size_t>(channel_index)];
  const bool more = (header.flags & kFlagMoreFragments) != 0;

  // With 5 expected, piece 7 is held back. Piece 5 is delivered at once, then piece 6, after which
  // the loop below finds 7 waiting and delivers it too.
  if (sequence > channel.next_expected_seq) {
    const bool buffered = channel.reorder.count(sequence) != 0;
    // An early piece with no room left is neither kept nor acknowledged, so
    // the sender resends it once the channel has drained.
    if (!buffered && channel.reorder.size() >= kMaxReorderPieces) return;
    send_ack(type, sequence);
    if (!buffered) channel.reorder.emplace(sequence, BufferedFragment{std::move(payload), more});
    return;
  }

  // Pieces already delivered are acknowledged again before being dropped: a resend can mean the
  // earlier ack was lost, and without a new one the sender would go on until it gave up.
  send_ack(type, sequence);
  if (sequence < channel.next_expected_seq) return;

  ++channel.next_expected_seq;
  reassemble(channel_index, payload, more);
  // reassemble can fail the transport on an oversized command, and then nothing more from the
  // reorder buffer may be delivered.
  while (!failed_) {
    auto next = channel.reorder.find(channel.next_expected_seq);
    if (next == channel.reorder.end()) break;
    const BufferedFragment fragment = std::move(next->second);
    channel.reorder.erase(next);
    ++channel.next_expected_seq;
    reassemble(channel_index, fragment.payload, fragment.more);
  }
}

void Transport::reassemble(int channel_index, const Bytes& payload, bool more) {
  ChannelState& channel = channels_[static_cast<size_t>(channel_index)];
  // Checked before appending and over all pieces so far, so a peer that never sends a final piece
  // cannot grow the buffer past kMaxCommandBytes.
  if (channel.reassembly.size() + payload.size() > kMaxCommandBytes) {
    fail("oversized command");
    return;
  }
  channel.reassembly.append(payload.begin(), payload.end());
  if (more) return;

  std::string text;
  // Empties the channel's buffer before the handler runs, so the next message starts clean.
  text.swap(channel.reassembly);
  if (text.empty()) return;
  Command command;
  Command::parse(text, command);
  if (command_handler) command_handler(command);
}

// ---- Timers -----------------------------------------------------------------

int64_t Transport::next_timer_ms() const {
  if (failed_) return INT64_MAX;
  // tick acts once a span is exceeded, one millisecond after it has passed.
  int64_t next = last_receive_ms_ + kTransportTimeoutMs + 1;
  for (const ChannelState& channel : channels_) {
    // No extra millisecond here, because tick resends a piece as soon as its time is reached.
    for (const auto& entry : channel.pending) next = std::min(next, entry.second.next_resend_ms);
  }
  if (has_keys()) next = std::min(next, last_ping_ms_ + kPingIntervalMs + 1);
  return next;
}

void Transport::tick(int64_t now_ms) {
  if (failed_) return;
  if (now_ms - last_receive_ms_ > kTransportTimeoutMs) {
    fail("connection timed out");
    return;
  }

  for (ChannelState& channel : channels_) {
    for (auto& entry : channel.pending) {
      PendingPacket& pending = entry.second;
      if (pending.next_resend_ms > now_ms) continue;
      // Measured from the first send, and looked at only when a resend is due. It catches a peer
      // whose other packets keep the silence clock fresh while this piece stays unacknowledged.
      if (now_ms - pending.first_send_ms > kTransportTimeoutMs) {
        fail("packet delivery failed");
        return;
      }
      send_datagram(pending.datagram);
      ++pending.tries;
      // tries is already 2 after the first resend, so that wait has two backoff steps where the
      // limit allows, while the wait after the original send had none.
      pending.next_resend_ms = now_ms + retransmit_timeout(pending.tries);
    }
  }

  if (has_keys() && now_ms - last_ping_ms_ > kPingIntervalMs) {
    // on_pong subtracts this stamp from monotonic_ms(), so it is read from that clock, not taken
    // from the caller's now_ms.
    const int64_t stamp = monotonic_ms();
    last_ping_ms_ = stamp;
    Bytes payload;
    put_u64_be(payload, static_cast<uint64_t>(stamp));
    send_unreliable(PacketType::Ping, 0, &keys_, payload.data(), payload.size());
  }
}

}  // namespace qv
