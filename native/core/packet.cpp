/*
 * Turns a payload into a datagram and back. Both ways share one header layout: tag first, then
 * sequence, client id and the byte holding type and flags, and the tag covers all that follows it.
 * For sealed packets each side derives the nonce on its own from type, direction and counter; only
 * the counter's low 16 bits travel, so the receiver must supply the high part, which
 * rebuild_counter helps it find. The one piece of shared state is the constant check key.
 */
#include "core/packet.h"

#include <algorithm>
#include <cstring>

namespace qv {
namespace {

using Nonce = std::array<uint8_t, kAeadNonceSize>;

// Type, direction, the counter's high part, then the sequence; the rest zero.
Nonce make_nonce(uint8_t type, uint8_t direction, uint32_t counter_high, uint16_t sequence) {
  Nonce nonce{};
  nonce[0] = type;
  nonce[1] = direction;
  nonce[2] = static_cast<uint8_t>(counter_high >> 24);
  nonce[3] = static_cast<uint8_t>(counter_high >> 16);
  nonce[4] = static_cast<uint8_t>(counter_high >> 8);
  nonce[5] = static_cast<uint8_t>(counter_high);
  nonce[6] = static_cast<uint8_t>(sequence >> 8);
  nonce[7] = static_cast<uint8_t>(sequence);
  return nonce;
}

// Hashes everything after the tag field, so the tag bytes never influence their own value. The
// length must be at least kPacketSequenceOffset, or the subtraction wraps; both callers pass a
// full header or more.
Bytes check_tag(const uint8_t* datagram, size_t length) {
  return hash_bytes(datagram + kPacketSequenceOffset, length - kPacketSequenceOffset, kPacketTagSize, init_check_key());
}

void write_u16_be(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value >> 8);
  at[1] = static_cast<uint8_t>(value);
}

}  // namespace

// The payload must not point into out, which is resized and overwritten before the payload is
// read.
bool encode_packet(uint8_t type, uint8_t flags, uint16_t sequence, uint16_t client_id, uint32_t counter_high,
                   uint8_t direction, const SessionKeys* keys, const uint8_t* payload, size_t payload_length,
                   Bytes& out) {
  if (payload_length > kMaxPacketPayload) return false;
  const bool unencrypted = (flags & kFlagUnencrypted) != 0 || keys == nullptr;

  // Every byte is written below, so a reused vector is not cleared first.
  out.resize(kPacketHeaderSize + payload_length);
  write_u16_be(out.data() + kPacketSequenceOffset, sequence);
  write_u16_be(out.data() + kPacketClientIdOffset, client_id);
  // The flag is also set when only the missing keys forced the plain form, so the receiver knows
  // which way to check the datagram.
  out[kPacketTypeOffset] = static_cast<uint8_t>((type & kPacketTypeMask) | (flags & kPacketFlagsMask) |
                                                (unencrypted ? kFlagUnencrypted : 0));

  if (unencrypted) {
    // An empty payload may come as a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (payload_length > 0) std::memcpy(out.data() + kPacketHeaderSize, payload, payload_length);
    // Computed last, because it covers the header fields and payload written above.
    const Bytes tag = check_tag(out.data(), out.size());
    std::copy(tag.begin(), tag.end(), out.begin());
    return true;
  }

  if (!keys->present()) return false;
  // The type enters the nonce unmasked while the receiver uses the masked one from the header, so
  // it must already fit kPacketTypeMask.
  const Nonce nonce = make_nonce(type, direction, counter_high, sequence);
  // Sealed straight into place: ciphertext after the header, tag in front,
  // with the header bytes between them as the associated data.
  return aead_seal_into(keys->send_key, nonce.data(), out.data() + kPacketSequenceOffset, kPacketAssociatedSize,
                        payload, payload_length, out.data() + kPacketHeaderSize, out.data());
}

// Both checks come before the first store, so a false result leaves header as it was.
bool peek_header(const uint8_t* datagram, size_t length, PacketHeader& header) {
  if (datagram == nullptr || length < kPacketHeaderSize) return false;
  const uint8_t type = datagram[kPacketTypeOffset] & kPacketTypeMask;
  if (type >= kPacketTypeCount) return false;
  std::copy(datagram, datagram + kPacketTagSize, header.tag.begin());
  header.sequence = read_u16_be(datagram + kPacketSequenceOffset);
  header.client_id = read_u16_be(datagram + kPacketClientIdOffset);
  header.type = type;
  header.flags = datagram[kPacketTypeOffset] & kPacketFlagsMask;
  return true;
}

// The header is filled in before the tag is checked, so its fields count as authenticated only
// when the result is true.
bool decode_packet(const uint8_t* datagram, size_t length, uint32_t counter_high, uint8_t direction,
                   const SessionKeys* keys, PacketHeader& header, Bytes& payload) {
  payload.clear();
  if (!peek_header(datagram, length, header)) return false;
  const uint8_t* body = datagram + kPacketHeaderSize;
  const size_t body_length = length - kPacketHeaderSize;

  if ((header.flags & kFlagUnencrypted) != 0) {
    // Other types have to be sealed, so clearing their encryption cannot be done by setting the
    // flag alone.
    if (header.type != PacketType::Handshake) return false;
    const Bytes expected = check_tag(datagram, length);
    const Bytes received(datagram, datagram + kPacketTagSize);
    if (!bytes_equal(expected, received)) return false;
    payload.assign(body, body + body_length);
    return true;
  }

  if (keys == nullptr || !keys->present()) return false;
  const Nonce nonce = make_nonce(header.type, direction, counter_high, header.sequence);
  // A caller that reuses its payload vector keeps the capacity: no allocation
  // per datagram once it has grown.
  payload.resize(body_length);
  if (!aead_open_into(keys->receive_key, nonce.data(), datagram + kPacketSequenceOffset, kPacketAssociatedSize, body,
                      body_length, datagram, payload.data())) {
    // The buffer already has the body's full size here; clearing it keeps unauthenticated bytes
    // from the caller.
    payload.clear();
    return false;
  }
  return true;
}

// The local static is built on the first call, even with several threads racing, and the reference
// stays valid afterwards.
const Bytes& init_check_key() {
  static const Bytes key(kInitCheckKeyText.begin(), kInitCheckKeyText.end());
  return key;
}

uint32_t rebuild_counter(uint32_t expected, uint16_t sequence) {
  // The 16-bit distance read as signed picks the nearest counter either way;
  // the sum wraps modulo 2^32 like the counters themselves.
  const auto distance = static_cast<int16_t>(static_cast<uint16_t>(sequence - static_cast<uint16_t>(expected)));
  // Expected 0x0001FFFE with sequence 0x0003 gives distance 5 and 0x00020003; expected 0x00020001
  // with 0xFFFF gives -2 and 0x0001FFFF. A distance of exactly 32768 reads as negative and picks
  // the lower counter.
  return expected + static_cast<uint32_t>(static_cast<int32_t>(distance));
}

void put_u8(Bytes& out, uint8_t value) { out.push_back(value); }

void put_u16_be(Bytes& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

void put_u32_be(Bytes& out, uint32_t value) {
  // The shift must be signed: the loop ends when it drops from 0 to -8.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void put_u64_be(Bytes& out, uint64_t value) {
  for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

uint16_t read_u16_be(const uint8_t* bytes) { return static_cast<uint16_t>((bytes[0] << 8) | bytes[1]); }

uint32_t read_u32_be(const uint8_t* bytes) {
  // Each byte is widened first, since a promoted int shifted by 24 could reach its sign bit.
  return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | uint32_t{bytes[3]};
}

// The high half is widened before the shift, because shifting a 32-bit value by 32 is undefined.
uint64_t read_u64_be(const uint8_t* bytes) { return (uint64_t{read_u32_be(bytes)} << 32) | read_u32_be(bytes + 4); }

}  // namespace qv
