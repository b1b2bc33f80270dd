// The datagram codec against the protocol's byte-level examples. Where the
// expected bytes can be computed without the codec, libsodium is called
// directly, so a misreading of the layout cannot cancel itself out.
#include "core/packet.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <string>
#include <vector>

#include "core/tests/fixtures/handshake_fixtures.h"
#include "core/tests/text_bytes.h"
#include "core/text_util.h"

namespace qv {
namespace {

// Encodes datagrams as the client and decodes them as the server, checking bytes, limits and
// refusals on both sides. The helpers fix the keys, the client id and the direction, so a test
// varies just the field it is about. Sealed datagrams carry the low 16 bits of a 32-bit counter;
// the reader has to supply the high bits, which rebuild_counter derives from the counter it
// expects. Handshakes travel unencrypted under a keyed check tag instead. Expected bytes come from
// direct libsodium calls, fixtures or hand-written literals where possible, and the last test
// covers the big-endian readers and writers.
SessionKeys client_keys() {
  SessionKeys keys;
  // The keys run from A0 to BF and from 10 to 2F. They share no byte, so using the wrong one
  // cannot go unnoticed.
  for (uint8_t i = 0; i < 32; ++i) {
    keys.receive_key.push_back(static_cast<uint8_t>(0xA0 + i));
    keys.send_key.push_back(static_cast<uint8_t>(0x10 + i));
  }
  return keys;
}

// The other end of client_keys(): opens what the client seals.
SessionKeys server_keys() {
  const SessionKeys client = client_keys();
  // Filled by position, receive key first: what the client sends with is what the server receives
  // with.
  return SessionKeys{client.send_key, client.receive_key};
}

Bytes seal(uint8_t type, uint32_t counter, const Bytes& payload, uint8_t flags = 0) {
  const SessionKeys keys = client_keys();
  Bytes out;
  // Splits the counter: 0x00010002 becomes sequence 0x0002 and high part 1. The high part is not
  // in the datagram, so a test has to hand it to open_as_server again.
  EXPECT_TRUE(encode_packet(type, flags, static_cast<uint16_t>(counter), 7, counter >> 16, kDirectionClient, &keys,
                            payload.data(), payload.size(), out));
  return out;
}

Bytes handshake(const Bytes& payload) {
  Bytes out;
  // With the unencrypted flag no keys are needed, hence the null pointer.
  EXPECT_TRUE(encode_packet(PacketType::Handshake, kFlagUnencrypted, 3, 0, 0, kDirectionClient, nullptr, payload.data(),
                            payload.size(), out));
  return out;
}

bool open_as_server(const Bytes& datagram, uint32_t counter_high, Bytes& payload) {
  const SessionKeys keys = server_keys();
  PacketHeader header;
  // The direction names the sender, not the reader, so the server passes kDirectionClient for a
  // datagram that came from the client.
  return decode_packet(datagram.data(), datagram.size(), counter_high, kDirectionClient, &keys, header, payload);
}

TEST(PacketCodec, SealedPingUsesTheDocumentedNonceAndAssociatedData) {
  const Bytes stamp = {0, 0, 0, 0, 0x3B, 0x9A, 0xCA, 0x00};
  const Bytes datagram = seal(PacketType::Ping, 0x00010002, stamp);
  ASSERT_EQ(datagram.size(), kPacketHeaderSize + stamp.size());
  // After the 16-byte tag come the sequence (2 bytes), the client id (2 bytes) and one byte that
  // joins type and flags. That makes 21 bytes, all in front of the payload.
  EXPECT_EQ(datagram[16], 0x00);
  EXPECT_EQ(datagram[17], 0x02);
  EXPECT_EQ(datagram[18], 0x00);
  EXPECT_EQ(datagram[19], 0x07);
  EXPECT_EQ(datagram[20], 0x04);

  // Opened with libsodium alone and the nonce written out by hand.
  const uint8_t nonce[12] = {0x04, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00};
  const SessionKeys keys = client_keys();
  Bytes plain(stamp.size());
  // In the nonce, byte 0 is the type and bytes 4 to 7 are the full counter, 0x00010002,
  // big-endian. The associated data is the 5 header bytes from offset 16, and the ciphertext
  // starts at 21. A change to any of these in the codec breaks compatibility with peers even if
  // its own round trip still works.
  ASSERT_EQ(crypto_aead_chacha20poly1305_ietf_decrypt_detached(plain.data(), nullptr, datagram.data() + 21,
                                                               stamp.size(), datagram.data(), datagram.data() + 16, 5,
                                                               nonce, keys.send_key.data()),
            0);
  EXPECT_EQ(plain, stamp);

  // The whole datagram as a separate ChaCha20-Poly1305 implementation
  // (Python's cryptography package) writes it for the same key and fields.
  EXPECT_EQ(hex_encode(datagram.data(), datagram.size()),
            "cd672cd7ddc3032dde1a10780180fa80"  // tag
            "0002"                              // sequence: the counter's low 16 bits
            "0007"                              // client id
            "04"                                // type 4, no flags
            "de91f0be8511521c");                // ciphertext

  Bytes payload;
  EXPECT_TRUE(open_as_server(datagram, 1, payload));
  EXPECT_EQ(payload, stamp);
}

TEST(PacketCodec, SealedDatagramOpensOnlyWithItsCounterDirectionAndKey) {
  const Bytes datagram = seal(PacketType::Ack0, 0x00020005, {0, 0, 0, 9});
  const SessionKeys right = server_keys();
  // The client's own set has the two keys the wrong way round for reading what the client sent.
  const SessionKeys wrong_way = client_keys();
  struct Row {
    const char* name;
    uint32_t counter_high;
    uint8_t direction;
    const SessionKeys* keys;
    bool opens;
  };
  const Row rows[] = {
      {"matching view", 2, kDirectionClient, &right, true},
      {"wrong counter high part", 1, kDirectionClient, &right, false},
      {"server direction byte", 2, kDirectionServer, &right, false},
      {"keys of the wrong side", 2, kDirectionClient, &wrong_way, false},
      {"no keys", 2, kDirectionClient, nullptr, false},
  };
  for (const Row& row : rows) {
    PacketHeader header;
    // Filled beforehand, so the check below proves that a failed decode empties the output and
    // does not merely leave it alone.
    Bytes payload = {1, 2, 3};
    EXPECT_EQ(
        decode_packet(datagram.data(), datagram.size(), row.counter_high, row.direction, row.keys, header, payload),
        row.opens)
        << row.name;
    if (!row.opens) {
      EXPECT_TRUE(payload.empty()) << row.name;
    }
  }
}

TEST(PacketCodec, CounterRebuildPicksTheNearestCounter) {
  struct Row {
    const char* name;
    uint32_t expected;
    uint16_t sequence;
    uint32_t full;
  };
  // The gap between the sequence and the expected counter's low 16 bits is taken as a signed
  // 16-bit number and added to the expected counter. For 70000 (0x11170) and 0x1160 the gap is
  // -16, giving 69984; for 65530 and 0x0003 it is +9, giving 65539. The range is -32768 to +32767,
  // so a sequence exactly half way round counts as behind. Results wrap modulo 2^32 at both ends.
  const Row rows[] = {
      {"slightly behind", 70000, 0x1160, 69984},
      {"across the 16-bit wrap", 65530, 0x0003, 65539},
      {"below zero wraps modulo 2^32", 5, 0xFFFE, 0xFFFFFFFE},
      {"the expected one", 0x00051234, 0x1234, 0x00051234},
      {"furthest ahead", 0, 0x7FFF, 0x7FFF},
      {"furthest behind", 0x00010000, 0x8000, 0x00008000},
      {"ahead across the top", 0xFFFFFFF0, 0x0002, 0x00000002},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(rebuild_counter(row.expected, row.sequence), row.full) << row.name;
  }
}

TEST(PacketCodec, WrappedRebuildMakesALowCounterDatagramFailToOpen) {
  const Bytes datagram = seal(PacketType::Voice0, 0xFFFE, {1, 2, 3, 4, 5});
  // Sequence 0xFFFE seen from 5 is 7 behind, which wraps to 0xFFFFFFFE. The high part is then
  // 0xFFFF instead of the 0 used in sealing, so the nonce differs and the tag does not match.
  const uint32_t full = rebuild_counter(5, read_u16_be(datagram.data() + 16));
  ASSERT_EQ(full >> 16, 0xFFFFu);
  Bytes payload;
  EXPECT_FALSE(open_as_server(datagram, full >> 16, payload));
  // The same bytes open with the right high part, so the refusal above came from the counter
  // alone.
  EXPECT_TRUE(open_as_server(datagram, 0, payload));
}

TEST(PacketCodec, PayloadSizeLimits) {
  const SessionKeys keys = client_keys();
  struct Row {
    const char* name;
    size_t payload;
    bool sealed;
    bool encodes;
  };
  // With the 21 bytes in front, 1179 payload bytes make a 1200-byte datagram, the largest the
  // encoder builds in either form.
  const Row rows[] = {
      {"largest sealed payload", 1179, true, true},
      {"one byte too many sealed", 1180, true, false},
      {"largest unencrypted payload", 1179, false, true},
      {"one byte too many unencrypted", 1180, false, false},
      {"empty sealed payload", 0, true, true},
  };
  for (const Row& row : rows) {
    const Bytes payload(row.payload, 0x5A);
    Bytes out;
    // The keys are passed in the unencrypted rows too: the flag picks that form even when keys are
    // present.
    const bool encoded = encode_packet(PacketType::Reliable0, row.sealed ? 0 : kFlagUnencrypted, 1, 0, 0,
                                       kDirectionClient, &keys, payload.data(), payload.size(), out);
    EXPECT_EQ(encoded, row.encodes) << row.name;
    if (encoded) {
      EXPECT_EQ(out.size(), 21 + row.payload) << row.name;
    }
  }
}

TEST(PacketCodec, TwentyOneByteDatagramsCarryAnEmptyPayloadAndTwentyAreRejected) {
  const Bytes sealed = seal(PacketType::Voice0, 4, {});
  const Bytes unencrypted = handshake({});
  ASSERT_EQ(sealed.size(), 21u);
  ASSERT_EQ(unencrypted.size(), 21u);

  // The leftover 9 shows that a successful decode of an empty payload also clears what the caller
  // had in the buffer.
  Bytes payload = {9};
  EXPECT_TRUE(open_as_server(sealed, 0, payload));
  EXPECT_TRUE(payload.empty());
  PacketHeader header;
  payload = {9};
  EXPECT_TRUE(decode_packet(unencrypted.data(), unencrypted.size(), 0, kDirectionClient, nullptr, header, payload));
  EXPECT_TRUE(payload.empty());

  for (const Bytes* datagram : {&sealed, &unencrypted}) {
    // Twenty bytes end just before the type byte, so there is no complete header to read.
    EXPECT_FALSE(peek_header(datagram->data(), 20, header));
    EXPECT_FALSE(open_as_server(Bytes(datagram->begin(), datagram->begin() + 20), 0, payload));
  }
  // A null pointer with size 0 is valid input and is refused on its length.
  EXPECT_FALSE(peek_header(nullptr, 0, header));
}

TEST(PacketCodec, TypesNineToFifteenAreRejectedByEveryReader) {
  const SessionKeys keys = server_keys();
  for (uint8_t type = 9; type <= 15; ++type) {
    for (uint8_t flags : {uint8_t{0x00}, kFlagUnencrypted}) {
      // 30 bytes is more than a header needs, so the length cannot be why peek_header refuses
      // these.
      Bytes datagram(30, 0);
      datagram[20] = static_cast<uint8_t>(type | flags);
      PacketHeader header;
      Bytes payload;
      EXPECT_FALSE(peek_header(datagram.data(), datagram.size(), header)) << int{type};
      EXPECT_FALSE(decode_packet(datagram.data(), datagram.size(), 0, kDirectionClient, &keys, header, payload))
          << int{type};
    }
  }
}

TEST(PacketCodec, PeekReadsTheHeaderFields) {
  // The counter's low half, 0x1234, is what peek_header can report; the 3 above it has to be
  // passed to decode_packet below. 0xC0 sets the two top bits of the type byte, next to the
  // fragment flag.
  const Bytes datagram = seal(PacketType::Reliable1, 0x00031234, {1}, kFlagMoreFragments | 0xC0);
  PacketHeader header;
  ASSERT_TRUE(peek_header(datagram.data(), datagram.size(), header));
  EXPECT_EQ(header.sequence, 0x1234);
  EXPECT_EQ(header.client_id, 7);
  EXPECT_EQ(header.type, PacketType::Reliable1);
  EXPECT_EQ(header.flags, kFlagMoreFragments | 0xC0);
  EXPECT_TRUE(std::equal(header.tag.begin(), header.tag.end(), datagram.begin()));

  // The meaningless high bits come through decoding as they were sent.
  Bytes payload;
  const SessionKeys keys = server_keys();
  ASSERT_TRUE(decode_packet(datagram.data(), datagram.size(), 3, kDirectionClient, &keys, header, payload));
  EXPECT_EQ(header.flags, kFlagMoreFragments | 0xC0);
}

TEST(PacketCodec, FlippingAnyHeaderBitOfASealedDatagramBreaksIt) {
  // The loop covers the whole datagram, 21 bytes plus 5 of ciphertext, or 208 single-bit flips.
  // The header fields are associated data, so changing one spoils the tag just as changing the
  // ciphertext does.
  const Bytes original = seal(PacketType::Reliable0, 0x00000010, bytes_of("hello"));
  for (size_t byte = 0; byte < original.size(); ++byte) {
    for (int bit = 0; bit < 8; ++bit) {
      Bytes flipped = original;
      flipped[byte] ^= static_cast<uint8_t>(1 << bit);
      Bytes payload;
      EXPECT_FALSE(open_as_server(flipped, 0, payload)) << "byte " << byte << " bit " << bit;
    }
  }
  Bytes payload;
  // The untouched datagram opens, so the failures above are due to the flips and not to a wrong
  // key or counter.
  EXPECT_TRUE(open_as_server(original, 0, payload));
}

TEST(PacketCodec, UnencryptedHandshakeCarriesTheKeyedCheckTag) {
  const Bytes message = bytes_of("hello there");
  const Bytes datagram = handshake(message);
  EXPECT_EQ(datagram[20], PacketType::Handshake | kFlagUnencrypted);
  EXPECT_TRUE(std::equal(message.begin(), message.end(), datagram.begin() + 21));

  // BLAKE2b-128 keyed with the 20 ASCII key bytes over byte 16 to the end.
  const std::string key = "quorvelle-init-check";
  uint8_t expected[16];
  // The tag covers everything after itself, header and payload alike, which is why the hash starts
  // at byte 16.
  crypto_generichash(expected, sizeof expected, datagram.data() + 16, datagram.size() - 16,
                     reinterpret_cast<const uint8_t*>(key.data()), key.size());
  EXPECT_TRUE(std::equal(expected, expected + 16, datagram.begin()));
  EXPECT_EQ(init_check_key(), bytes_of(key));

  for (size_t byte = 0; byte < datagram.size(); ++byte) {
    Bytes flipped = datagram;
    // Flipping a tag byte breaks the comparison, and flipping a later one changes what the tag is
    // computed over.
    flipped[byte] ^= 0x01;
    PacketHeader header;
    Bytes payload;
    EXPECT_FALSE(decode_packet(flipped.data(), flipped.size(), 0, kDirectionClient, nullptr, header, payload))
        << "byte " << byte;
  }
}

TEST(PacketCodec, UnencryptedHelloMatchesTheIndependentFixture) {
  // Written by the fixture generator with hashlib alone: header order, byte
  // order, the flag and the keyed tag all have to agree with it.
  const Bytes hello = hex_decode(fixtures::kHello);
  const Bytes expected = hex_decode(fixtures::kHelloDatagram);
  Bytes datagram;
  // Sequence 0x0103 and client id 0x0405 have two different bytes each, so a swapped byte order or
  // swapped fields would show.
  ASSERT_TRUE(encode_packet(PacketType::Handshake, kFlagUnencrypted, 0x0103, 0x0405, 0, kDirectionClient, nullptr,
                            hello.data(), hello.size(), datagram));
  EXPECT_EQ(hex_encode(datagram.data(), datagram.size()), fixtures::kHelloDatagram);

  PacketHeader header;
  Bytes payload;
  // Encoded with the client's direction and decoded with the server's: the direction takes no part
  // in the unencrypted form.
  ASSERT_TRUE(decode_packet(expected.data(), expected.size(), 0, kDirectionServer, nullptr, header, payload));
  EXPECT_EQ(header.sequence, 0x0103);
  EXPECT_EQ(header.client_id, 0x0405);
  EXPECT_EQ(header.type, PacketType::Handshake);
  EXPECT_EQ(header.flags, kFlagUnencrypted);
  EXPECT_EQ(payload, hello);
}

TEST(PacketCodec, UnencryptedFormIsOnlyAcceptedForHandshakes) {
  const SessionKeys keys = client_keys();
  const Bytes payload = {0, 0, 0, 1};
  for (uint8_t type = 0; type < PacketType::Handshake; ++type) {
    Bytes datagram;
    // The encoder writes an unencrypted datagram of any type. The rule sits in the decoder, which
    // refuses these types even though the check tag is right.
    ASSERT_TRUE(encode_packet(type, kFlagUnencrypted, 1, 0, 0, kDirectionClient, &keys, payload.data(), payload.size(),
                              datagram));
    PacketHeader header;
    Bytes opened;
    EXPECT_FALSE(decode_packet(datagram.data(), datagram.size(), 0, kDirectionClient, nullptr, header, opened))
        << "type " << int{type};
  }
}

TEST(PacketCodec, NoKeysGivesTheUnencryptedForm) {
  const Bytes payload = {0, 0, 0, 1};
  Bytes datagram;
  // The flags argument is 0, yet without keys the encoder falls back to the unencrypted form and
  // sets the flag itself. Among these types the decoder takes that form from handshakes only, so
  // other traffic has to wait until the keys are there.
  ASSERT_TRUE(
      encode_packet(PacketType::Ack0, 0, 1, 0, 0, kDirectionClient, nullptr, payload.data(), payload.size(), datagram));
  EXPECT_EQ(datagram[20], PacketType::Ack0 | kFlagUnencrypted);
}

TEST(PacketCodec, SealingNeedsAPresentKeySet) {
  SessionKeys short_send = client_keys();
  short_send.send_key.pop_back();
  SessionKeys short_receive = client_keys();
  short_receive.receive_key.pop_back();
  const Bytes payload = {1, 2, 3};
  // Sealing uses the send key, but a receive key of 31 bytes is refused as well: a key set counts
  // as present only when both halves are complete. Unlike a null pointer, an incomplete set is an
  // error and does not fall back to the unencrypted form.
  for (const SessionKeys* keys : {&short_send, &short_receive}) {
    Bytes out;
    EXPECT_FALSE(
        encode_packet(PacketType::Voice0, 0, 1, 0, 0, kDirectionClient, keys, payload.data(), payload.size(), out));
  }
  const Bytes datagram = seal(PacketType::Voice0, 1, payload);
  SessionKeys receiver = server_keys();
  // The mirror case: opening uses the receive key, and the short send key still makes the decoder
  // refuse.
  receiver.send_key.pop_back();
  PacketHeader header;
  Bytes opened;
  EXPECT_FALSE(decode_packet(datagram.data(), datagram.size(), 0, kDirectionClient, &receiver, header, opened));
}

TEST(PacketCodec, ReplayedSealedDatagramStillOpens) {
  const Bytes datagram = seal(PacketType::Voice0, 42, {1, 2, 3, 4, 5});
  Bytes first;
  Bytes second;
  // Decoding depends on its arguments alone and keeps no record of counters seen, so dropping
  // duplicates is up to the caller.
  EXPECT_TRUE(open_as_server(datagram, 0, first));
  EXPECT_TRUE(open_as_server(datagram, 0, second));
  EXPECT_EQ(first, second);
}

TEST(PacketCodec, ByteWritersAreBigEndianAndReadersInvertThem) {
  // The byte already in the buffer shows that the writers append and do not overwrite. It also
  // puts the fields at offsets 1, 2, 4 and 8, which the reads below rely on.
  Bytes out = {0xEE};
  put_u8(out, 0x01);
  put_u16_be(out, 0x0203);
  put_u32_be(out, 0x04050607);
  put_u64_be(out, 0x08090A0B0C0D0E0FULL);
  const Bytes expected = {0xEE, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                          0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F};
  EXPECT_EQ(out, expected);
  EXPECT_EQ(read_u16_be(out.data() + 2), 0x0203);
  EXPECT_EQ(read_u32_be(out.data() + 4), 0x04050607u);
  EXPECT_EQ(read_u64_be(out.data() + 8), 0x08090A0B0C0D0E0FULL);
  // Bytes with the top bit set would expose a reader that sign-extends them while widening.
  const Bytes high = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE};
  EXPECT_EQ(read_u64_be(high.data()), 0xFFFFFFFFFFFFFFFEULL);
  EXPECT_EQ(read_u32_be(high.data()), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace qv
