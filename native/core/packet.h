#pragma once
// The datagram codec: one 21-byte header and a payload, either sealed with
// the session keys (ChaCha20-Poly1305, tag in the header) or unencrypted with
// a keyed check tag. Stateless; failures are reported only by the results.

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/crypto.h"
#include "core/wire_constants.h"

namespace qv {

struct PacketHeader {
  std::array<uint8_t, kPacketTagSize> tag{};
  uint16_t sequence = 0;   // low 16 bits of the packet's counter
  uint16_t client_id = 0;  // sender's id; authenticated, compared with nothing
  uint8_t type = 0;        // 0-8
  uint8_t flags = 0;       // high nibble of byte 20, unchanged (0x00-0xF0)
};

// Writes one whole datagram into out, replacing its content. The unencrypted
// form is used when flags hold kFlagUnencrypted or keys is null; otherwise it
// is sealed with keys->send_key. False (out unusable) when the payload exceeds
// kMaxPacketPayload, when sealing without a present key set, or when sealing fails.
bool encode_packet(uint8_t type, uint8_t flags, uint16_t sequence, uint16_t client_id, uint32_t counter_high,
                   uint8_t direction, const SessionKeys* keys, const uint8_t* payload, size_t payload_length,
                   Bytes& out);

// Checks and opens one received datagram. counter_high and direction are the
// receiver's view of the sender's counter and direction byte. The unencrypted
// form is accepted for Handshake packets only. On false the payload is empty.
bool decode_packet(const uint8_t* datagram, size_t length, uint32_t counter_high, uint8_t direction,
                   const SessionKeys* keys, PacketHeader& header, Bytes& payload);

// The header without opening the datagram; false for 20 bytes or fewer or a
// type of 9 or more.
bool peek_header(const uint8_t* datagram, size_t length, PacketHeader& header);

// The 20-byte key of the check tag, made once per process.
const Bytes& init_check_key();

// The full 32-bit counter nearest to expected whose low 16 bits are sequence
// (modulo 2^32): how a receiver recovers the counter the sender used.
uint32_t rebuild_counter(uint32_t expected, uint16_t sequence);

// Big-endian writers: append the value, most significant byte first.
void put_u8(Bytes& out, uint8_t value);
void put_u16_be(Bytes& out, uint16_t value);
void put_u32_be(Bytes& out, uint32_t value);
void put_u64_be(Bytes& out, uint64_t value);

// Big-endian readers; the caller has checked that the bytes are there.
uint16_t read_u16_be(const uint8_t* bytes);
uint32_t read_u32_be(const uint8_t* bytes);
uint64_t read_u64_be(const uint8_t* bytes);

}  // namespace qv
