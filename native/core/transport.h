#pragma once
// The protocol engine of one connection: two acknowledged, retransmitted,
// in-order command channels, voice and handshake packets, pings with a
// round-trip estimate, and the time-outs that declare the connection lost.
// It owns no thread and no socket: the session's network thread calls every
// operation, and the handlers run synchronously inside those calls.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "core/command.h"
#include "core/crypto.h"
#include "core/packet.h"
#include "core/replay_window.h"
#include "core/socket_address.h"
#include "core/udp_socket.h"
#include "core/wire_constants.h"

namespace qv {

struct PendingPacket {
  Bytes datagram;  // resent byte for byte: same counter, nonce and tag
  int64_t first_send_ms = 0;
  int64_t next_resend_ms = 0;
  uint32_t tries = 0;  // 1 after the first send
};

struct BufferedFragment {
  Bytes payload;
  bool more = false;  // the piece carried kFlagMoreFragments
};

struct ChannelState {
  uint32_t next_send_seq = 0;
  uint32_t next_expected_seq = 0;
  std::map<uint32_t, PendingPacket> pending;     // sent, not yet acknowledged
  std::map<uint32_t, BufferedFragment> reorder;  // arrived early; at most kMaxReorderPieces
  std::string reassembly;                        // at most kMaxCommandBytes
};

class Transport {
 public:
  // Receives each datagram the transport sends. Must not call back into the
  // transport: a link that delivers to the peer does so later, not inside the call.
  using DatagramSender = std::function<void(const uint8_t* data, size_t length)>;

  // Sends through socket (not owned, may be null: then nothing is sent) to peer.
  Transport(UdpSocket* socket, const SocketAddress& peer, uint8_t send_direction);
  // Sends through an arbitrary link, such as an in-memory one in tests.
  Transport(DatagramSender sender, const SocketAddress& peer, uint8_t send_direction);

  Transport(const Transport&) = delete;
  Transport& operator=(const Transport&) = delete;

  // Filled by the session after construction; each may stay empty.
  std::function<void(const Command& command)> command_handler;
  std::function<void(uint8_t type, const uint8_t* payload, size_t length)> voice_handler;
  std::function<void(const uint8_t* payload, size_t length)> handshake_handler;
  std::function<void(const std::string& reason)> lost_handler;  // called once, with the first failure

  // Written into every header; the session sets it when the server assigns an id.
  uint16_t client_id = 0;

  // One datagram received from the peer's address.
  void on_datagram(const uint8_t* data, size_t length);
  // Silence and delivery time-outs, resends and pings; once per loop turn.
  void tick(int64_t now_ms);

  // The earliest monotonic time at which tick has work (a resend, the
  // silence time-out, the next ping), so the caller may sleep until then;
  // INT64_MAX once failed.
  int64_t next_timer_ms() const;

  // Channel 0 sends packet type Reliable0, channel 1 Reliable1; any other
  // channel index is ignored.
  void send_command(std::string_view text, int channel);
  // type Voice0 or Voice1 (anything else is ignored); needs the keys.
  void send_voice(uint8_t type, const uint8_t* payload, size_t length);
  // Unencrypted, whether or not keys are installed or the transport failed.
  void send_handshake(const uint8_t* message, size_t length);

  void set_session_keys(const SessionKeys& keys);
  bool has_keys() const { return keys_.present(); }
  // A packet sealed with the session keys has come from the peer: it holds
  // the same keys, so it has read the handshake that made them.
  bool sealed_received() const { return sealed_received_; }

  // Restarts the silence time-out from the current monotonic time. The
  // transport does this itself after the handshake handler returns, so a
  // long puzzle inside that handler is not counted as silence.
  void refresh_receive_time();

  // Pieces of a channel (0 or 1) sent and not yet acknowledged; a sender
  // that stops queueing near kSendWindowPieces never overflows the window.
  size_t pending_count(int channel) const;

  bool failed() const { return failed_; }
  const std::string& failure_reason() const { return failure_reason_; }
  double srtt_ms() const { return srtt_ms_; }
  double rttvar_ms() const { return rttvar_ms_; }
  bool have_rtt() const { return have_rtt_; }
  int64_t last_receive_ms() const { return last_receive_ms_; }
  const ChannelState& channel(int index) const { return channels_[index == 0 ? 0 : 1]; }
  const std::array<uint32_t, kPacketTypeCount>& send_counters() const { return send_counters_; }
  const std::array<uint32_t, kPacketTypeCount>& receive_counters() const { return receive_counters_; }

  // Wait before the next resend of a piece sent `tries` times so far.
  int64_t retransmit_timeout(uint32_t tries) const;

 private:
  void send_datagram(const Bytes& datagram);
  void send_reliable(uint8_t type, const uint8_t* data, size_t length);
  void send_ack(uint8_t data_type, uint32_t sequence);
  // Takes the type's next send counter, encodes (sealed with keys when given) and sends.
  void send_unreliable(uint8_t type, uint8_t flags, const SessionKeys* keys, const uint8_t* payload, size_t length);
  void deliver_in_order(int channel, uint8_t type, const PacketHeader& header, Bytes& payload, uint32_t sequence);
  void reassemble(int channel, const Bytes& payload, bool more);
  void on_pong(const Bytes& payload);
  void on_ack(int channel, const Bytes& payload);
  void update_rtt(double sample_ms);
  void fail(const std::string& reason);
  uint32_t take_send_counter(uint8_t type) { return send_counters_[type]++; }

  DatagramSender sender_;
  SocketAddress peer_;  // named in log lines
  uint8_t send_direction_;
  uint8_t receive_direction_;
  SessionKeys keys_;
  std::array<ChannelState, 2> channels_;
  std::array<uint32_t, kPacketTypeCount> send_counters_{};
  std::array<uint32_t, kPacketTypeCount> receive_counters_{};
  std::array<ReplayWindow, kPacketTypeCount> replay_;  // used for the sealed unreliable types
  int64_t last_receive_ms_;
  int64_t last_ping_ms_ = 0;
  double srtt_ms_ = kInitialSrttMs;
  double rttvar_ms_ = kInitialRttvarMs;
  bool have_rtt_ = false;
  bool sealed_received_ = false;
  bool failed_ = false;
  std::string failure_reason_;
};

}  // namespace qv
