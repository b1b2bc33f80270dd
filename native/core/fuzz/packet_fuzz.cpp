// Feeds arbitrary bytes to the datagram reader as a client would receive
// them, with and without session keys. Besides not crashing, whatever opens
// must encode back to the very same bytes, and a rejected datagram must
// leave no payload behind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/crypto.h"
#include "core/packet.h"

namespace {

// The seeds in corpus/packet/ are sealed by the server side of these keys.
qv::SessionKeys client_keys() {
  qv::SessionKeys keys;
  for (uint8_t i = 0; i < 32; ++i) {
    keys.receive_key.push_back(static_cast<uint8_t>(i + 1));
    keys.send_key.push_back(static_cast<uint8_t>(0x80 + i));
  }
  return keys;
}

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool sodium_ready = qv::crypto_init();
  static const qv::SessionKeys keys = client_keys();
  static const qv::SessionKeys server{keys.send_key, keys.receive_key};
  check(sodium_ready);

  qv::PacketHeader peeked;
  const bool readable = qv::peek_header(data, size, peeked);
  check(readable == (size >= qv::kPacketHeaderSize && (data[20] & 0x0F) < qv::kPacketTypeCount));

  for (const qv::SessionKeys* key_set : {static_cast<const qv::SessionKeys*>(nullptr), &keys}) {
    qv::PacketHeader header;
    qv::Bytes payload;
    if (!qv::decode_packet(data, size, 0, qv::kDirectionServer, key_set, header, payload)) {
      check(payload.empty());
      continue;
    }
    check(readable);
    check(payload.size() == size - qv::kPacketHeaderSize);
    check(header.type == peeked.type && header.flags == peeked.flags && header.sequence == peeked.sequence);

    // The same header and payload written again are the same datagram: the
    // tag is a function of exactly what was checked.
    const bool unencrypted = (header.flags & qv::kFlagUnencrypted) != 0;
    if (payload.size() <= qv::kMaxPacketPayload) {
      qv::Bytes again;
      check(qv::encode_packet(header.type, header.flags, header.sequence, header.client_id, 0, qv::kDirectionServer,
                              unencrypted ? nullptr : &server, payload.data(), payload.size(), again));
      check(again.size() == size);
      for (size_t i = 0; i < size; ++i) check(again[i] == data[i]);
    }
  }

  if (readable) {
    const uint32_t expected = size >= 25 ? qv::read_u32_be(data + 21) : 0;
    const uint32_t full = qv::rebuild_counter(expected, peeked.sequence);
    check(static_cast<uint16_t>(full) == peeked.sequence);
    const uint32_t ahead = full - expected;
    check(ahead <= 0x7FFF || ahead >= 0xFFFF8000U);
  }
  return 0;
}
