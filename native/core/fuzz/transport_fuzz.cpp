// Drives a client transport with session keys installed through a script of
// operations read from the input: raw datagrams, datagrams the fuzzer seals
// as the server would (so mutations reach reassembly, acknowledgements,
// pongs and the replay window), time passing, and commands sent. After each
// step the transport's memory must stay within its bounds.
//
// Input: a sequence of records, each one operation byte then its fields:
//   0 raw:    u16 length, bytes            -> on_datagram as received
//   1 sealed: type, flags, u32 counter, u16 length, payload -> sealed by the server
//   2 time:   u16 milliseconds             -> the clock moves on, then tick
//   3 send:   channel, u16 length          -> send_command of (length mod 3600) bytes
// (the operation byte is taken modulo 4; a record cut short ends the script).
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/clock.h"
#include "core/crypto.h"
#include "core/fuzz/fuzz_session_keys.h"
#include "core/packet.h"
#include "core/transport.h"

namespace {

int64_t g_now = 0;
int64_t fuzz_now() { return g_now; }

using qv::fuzz::check;

class Script {
 public:
  Script(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool take(size_t count, const uint8_t*& out) {
    if (size_ - offset_ < count) return false;
    out = data_ + offset_;
    offset_ += count;
    return true;
  }
  bool u8(uint8_t& out) {
    const uint8_t* at = nullptr;
    if (!take(1, at)) return false;
    out = *at;
    return true;
  }
  bool u16(uint16_t& out) {
    const uint8_t* at = nullptr;
    if (!take(2, at)) return false;
    out = qv::read_u16_be(at);
    return true;
  }
  bool u32(uint32_t& out) {
    const uint8_t* at = nullptr;
    if (!take(4, at)) return false;
    out = qv::read_u32_be(at);
    return true;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t offset_ = 0;
};

// Received data is held only within the channel limits, and pending pieces
// come only from what this side sent.
void check_bounds(const qv::Transport& transport, size_t pieces_sent) {
  size_t sequences_used = 0;
  for (int channel = 0; channel < 2; ++channel) {
    const qv::ChannelState& state = transport.channel(channel);
    check(state.reorder.size() <= qv::kMaxReorderPieces);
    check(state.reassembly.size() <= qv::kMaxCommandBytes);
    check(state.pending.size() <= state.next_send_seq);
    sequences_used += state.next_send_seq;
  }
  check(sequences_used <= pieces_sent);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const qv::SessionKeys& keys = qv::fuzz::connection_keys().client;
  const qv::SessionKeys& server = qv::fuzz::connection_keys().server;
  g_now = 1'000'000'000;
  qv::set_monotonic_source(&fuzz_now);

  size_t sent_datagrams = 0;
  size_t lost_reports = 0;
  qv::Transport transport([&sent_datagrams](const uint8_t*, size_t) { ++sent_datagrams; }, qv::SocketAddress{},
                          qv::kDirectionClient);
  transport.set_session_keys(keys);
  transport.command_handler = [](const qv::Command& command) { check(command.records.size() >= 1); };
  transport.lost_handler = [&lost_reports](const std::string&) { ++lost_reports; };

  Script script(data, size);
  size_t pieces_sent = 0;
  uint8_t operation = 0;
  while (script.u8(operation)) {
    switch (operation % 4) {
      case 0: {
        uint16_t length = 0;
        const uint8_t* bytes = nullptr;
        if (!script.u16(length) || !script.take(length, bytes)) break;
        transport.on_datagram(bytes, length);
        break;
      }
      case 1: {
        uint8_t type = 0;
        uint8_t flags = 0;
        uint32_t counter = 0;
        uint16_t length = 0;
        const uint8_t* payload = nullptr;
        if (!script.u8(type) || !script.u8(flags) || !script.u32(counter) || !script.u16(length) ||
            !script.take(length, payload)) {
          break;
        }
        qv::Bytes datagram;
        if (qv::encode_packet(static_cast<uint8_t>(type % qv::kPacketTypeCount), flags, static_cast<uint16_t>(counter),
                              0, counter >> 16, qv::kDirectionServer, &server, payload, length, datagram)) {
          transport.on_datagram(datagram.data(), datagram.size());
        }
        break;
      }
      case 2: {
        uint16_t ms = 0;
        if (!script.u16(ms)) break;
        g_now += ms;
        transport.tick(g_now);
        break;
      }
      default: {
        uint8_t channel = 0;
        uint16_t length = 0;
        if (!script.u8(channel) || !script.u16(length)) break;
        // Up to four pieces: enough for every piece boundary, cheap enough
        // to leave the fuzzer time for the receiving side.
        length = static_cast<uint16_t>(length % 3600);
        transport.send_command(std::string(length, 'q'), channel % 2);
        pieces_sent += length == 0 ? 1 : (length + qv::kMaxPacketPayload - 1) / qv::kMaxPacketPayload;
        break;
      }
    }
    check_bounds(transport, pieces_sent);
    check(lost_reports == (transport.failed() ? 1U : 0U));
  }
  qv::set_monotonic_source(nullptr);
  return 0;
}
