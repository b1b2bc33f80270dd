// Feeds arbitrary bytes to the datagram reader as a client would receive
// them, with and without session keys. Besides not crashing, whatever opens
// must encode back to the very same bytes, and a rejected datagram must
// leave no payload behind.
#include <cstddef>
#include <cstdint>

#include "core/crypto.h"
#include "core/fuzz/fuzz_session_keys.h"
#include "core/packet.h"

using qv::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const qv::SessionKeys& keys = qv::fuzz::connection_keys().client;
  const qv::SessionKeys& server = qv::fuzz::connection_keys().server;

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
