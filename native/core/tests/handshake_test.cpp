// The client's handshake messages against bytes made by an independent
// implementation (fixtures/make_handshake_fixtures.py), and what the client
// makes of each kind of server message.
#include "core/handshake.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <atomic>
#include <string>

#include "core/puzzle.h"
#include "core/tests/fixtures/fixture_connection.h"
#include "core/tests/fixtures/handshake_fixtures.h"
#include "core/text_util.h"

namespace qv {
namespace {

using Outcome = HandshakeReply::Outcome;

// Feeds server messages to the client's handshake step and compares the outcome, error and
// response bytes with fixtures. Most tests go through FixedConnection, which supplies the client's
// side; messages come from the fixtures, from edited copies of them, or from signed_challenge when
// a field has to differ and still be signed correctly. Table rows cover the short, damaged, late
// and unknown messages. The remaining tests cover failures past the signature check, then the
// puzzle functions on their own: counting zero bits, hashing, solving and verifying.
Bytes hex(std::string_view text) { return hex_decode(text); }

// The fixture's connection, reading one message.
struct FixedConnection : fixtures::FixtureConnection {
  // The null last argument means no stop flag, so a puzzle met here runs until it is solved or its
  // budget is spent. The table passes keys_installed as `done`.
  HandshakeReply read(const Bytes& message, bool done = false) const {
    return client_handshake_reply(state(done), message.data(), message.size(), nullptr);
  }
};

// A challenge signed by the fixture's server identity over its own transcript,
// for rows that need fields the fixture does not have.
Bytes signed_challenge(const Bytes& server_ephemeral, uint8_t difficulty) {
  unsigned char public_key[crypto_sign_PUBLICKEYBYTES];
  unsigned char secret_key[crypto_sign_SECRETKEYBYTES];
  // crypto_sign_seed_keypair takes no length and reads 32 bytes, so the fixture's hex has to
  // decode to that many.
  const Bytes seed = hex(fixtures::kServerIdentitySeed);
  crypto_sign_seed_keypair(public_key, secret_key, seed.data());
  // The signature covers this label, the client nonce, the server nonce and the ephemeral key, in
  // that order. A changed order would make the client report an invalid signature instead of
  // reaching the step under test.
  Bytes transcript = {'Q', 'V', 'S', 'H', 'A', 'K', 'E', '-', 'S'};
  for (const auto* part : {&fixtures::kClientNonce, &fixtures::kServerNonce}) {
    const Bytes bytes = hex(*part);
    transcript.insert(transcript.end(), bytes.begin(), bytes.end());
  }
  transcript.insert(transcript.end(), server_ephemeral.begin(), server_ephemeral.end());
  unsigned char signature[crypto_sign_BYTES];
  crypto_sign_detached(signature, nullptr, transcript.data(), transcript.size(), secret_key);

  // Layout of the 194 bytes: kind 1, the 16-byte client nonce, 48 bytes of server nonce and puzzle
  // seed, one difficulty byte, then the 32-byte ephemeral key, the 32-byte identity and the
  // 64-byte signature, which starts at offset 130.
  Bytes message = {1};
  for (const auto* part : {&fixtures::kClientNonce, &fixtures::kServerNonce, &fixtures::kPuzzleSeed}) {
    const Bytes bytes = hex(*part);
    message.insert(message.end(), bytes.begin(), bytes.end());
  }
  message.push_back(difficulty);
  message.insert(message.end(), server_ephemeral.begin(), server_ephemeral.end());
  message.insert(message.end(), public_key, public_key + sizeof public_key);
  message.insert(message.end(), signature, signature + sizeof signature);
  return message;
}

TEST(HandshakeBytesTest, HelloMatchesTheFixture) {
  EXPECT_EQ(build_hello(hex(fixtures::kClientNonce)), hex(fixtures::kHello));
}

TEST(HandshakeBytesTest, ChallengeFieldsAreReadAtTheirOffsets) {
  Challenge challenge;
  const Bytes message = hex(fixtures::kChallengeDifficulty8);
  ASSERT_TRUE(parse_challenge(message.data(), message.size(), challenge));
  EXPECT_EQ(challenge.nonce_echo, hex(fixtures::kClientNonce));
  EXPECT_EQ(challenge.server_nonce, hex(fixtures::kServerNonce));
  EXPECT_EQ(challenge.puzzle_seed, hex(fixtures::kPuzzleSeed));
  EXPECT_EQ(challenge.difficulty, 8);
  EXPECT_EQ(challenge.server_ephemeral, hex(fixtures::kServerEphemeral));
  EXPECT_EQ(challenge.server_identity, hex(fixtures::kServerIdentity));
}

TEST(HandshakeBytesTest, ResponseAndSessionKeysMatchTheFixture) {
  const FixedConnection connection;
  const HandshakeReply easy = connection.read(hex(fixtures::kChallengeDifficulty0));
  ASSERT_EQ(easy.outcome, Outcome::kAccepted);
  // An exact comparison works because the response follows entirely from the fixed connection and
  // the message; a fresh random value in it would break this test.
  EXPECT_EQ(easy.response, hex(fixtures::kResponseDifficulty0));
  EXPECT_EQ(easy.keys.receive_key, hex(fixtures::kClientReceiveKey));
  EXPECT_EQ(easy.keys.send_key, hex(fixtures::kClientSendKey));

  const HandshakeReply puzzle = connection.read(hex(fixtures::kChallengeDifficulty8));
  ASSERT_EQ(puzzle.outcome, Outcome::kAccepted);
  EXPECT_EQ(puzzle.response, hex(fixtures::kResponseDifficulty8));
}

// Rows that do not fail expect error id 0 and empty text, so a stray error on an ignored message
// is caught too.
struct MessageCase {
  const char* name;
  Bytes message;
  bool keys_installed;
  Outcome outcome;
  int error_id;
  std::string error_text;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing row would be printed as
// a dump of the struct's raw bytes.
void PrintTo(const MessageCase& row, std::ostream* os) { *os << row.name; }

// Works on its own copy, so the base message can serve many rows. The offset must lie inside the
// message, as operator[] does not check it.
Bytes with(Bytes message, size_t offset, uint8_t value) {
  message[offset] = value;
  return message;
}

// Cuts or pads: the 194-byte challenge at size 200 gains six 0xAB bytes, and the 21-byte refusal
// at size 20 loses its last letter.
Bytes resized(Bytes message, size_t size) {
  message.resize(size, 0xAB);
  return message;
}

std::vector<MessageCase> message_cases() {
  const Bytes challenge = hex(fixtures::kChallengeDifficulty0);
  // Kind 4, a four-byte big-endian code (7), a two-byte big-endian text length (14), then the 14
  // letters.
  const Bytes refusal = {4, 0, 0, 0, 7, 0, 14, 's', 'e', 'r', 'v', 'e', 'r', ' ', 'i', 's', ' ', 'f', 'u', 'l', 'l'};
  Bytes trailing = refusal;
  trailing.push_back('!');
  const std::string invalid = "the server's identity signature is invalid";
  // A wrong echo or a short challenge is ignored, while a bad signature fails with id 1. A refusal
  // counts however short it is: its code is used once 5 bytes are there, and its text only when
  // the announced length fits, so 13 letters out of 14 give no text at all. Code 0xFFFFFFFF
  // arrives as -1. Once the keys are in, a challenge is ignored but a refusal still fails the
  // handshake. The bytes written by with() must differ from the fixture's, or the row would be an
  // ordinary valid challenge.
  return {
      {"challenge_of_194_bytes", challenge, false, Outcome::kAccepted, 0, ""},
      {"challenge_of_193_bytes", resized(challenge, 193), false, Outcome::kIgnored, 0, ""},
      {"challenge_with_bytes_after_the_signature", resized(challenge, 200), false, Outcome::kAccepted, 0, ""},
      {"echo_off_in_its_first_byte", with(challenge, 1, 0x01), false, Outcome::kIgnored, 0, ""},
      {"echo_off_in_its_last_byte", with(challenge, 16, 0x0E), false, Outcome::kIgnored, 0, ""},
      {"second_challenge_after_the_keys", challenge, true, Outcome::kIgnored, 0, ""},
      {"signature_off_by_one_bit", with(challenge, 140, static_cast<uint8_t>(challenge[140] ^ 1)), false,
       Outcome::kFailed, 1, invalid},
      {"server_nonce_not_what_was_signed", with(challenge, 20, 0xEE), false, Outcome::kFailed, 1, invalid},
      {"refusal_of_3_bytes", {4, 0, 0}, false, Outcome::kFailed, 0, ""},
      {"refusal_of_5_bytes", {4, 0, 0, 0, 7}, false, Outcome::kFailed, 7, ""},
      {"refusal_of_6_bytes", {4, 0, 0, 0, 7, 0}, false, Outcome::kFailed, 7, ""},
      {"refusal_with_overlong_length", resized(refusal, 20), false, Outcome::kFailed, 7, ""},
      {"refusal_with_its_text", refusal, false, Outcome::kFailed, 7, "server is full"},
      {"refusal_with_bytes_after_the_text", trailing, false, Outcome::kFailed, 7, "server is full"},
      {"refusal_with_empty_text", {4, 0, 0, 0, 7, 0, 0}, false, Outcome::kFailed, 7, ""},
      {"refusal_after_the_keys", refusal, true, Outcome::kFailed, 7, "server is full"},
      {"refusal_code_above_int_max", {4, 0xFF, 0xFF, 0xFF, 0xFF}, false, Outcome::kFailed, -1, ""},
      {"empty_message", {}, false, Outcome::kIgnored, 0, ""},
      {"hello_from_the_server", hex(fixtures::kHello), false, Outcome::kIgnored, 0, ""},
      {"response_from_the_server", hex(fixtures::kResponseDifficulty0), false, Outcome::kIgnored, 0, ""},
      {"unknown_kind", {3, 1, 2, 3}, false, Outcome::kIgnored, 0, ""},
  };
}

class HandshakeMessageTest : public ::testing::TestWithParam<MessageCase> {};

TEST_P(HandshakeMessageTest, ClientActsAsExpected) {
  const MessageCase& row = GetParam();
  const FixedConnection connection;
  const HandshakeReply reply = connection.read(row.message, row.keys_installed);
  EXPECT_EQ(reply.outcome, row.outcome);
  EXPECT_EQ(reply.error_id, row.error_id);
  EXPECT_EQ(reply.error_text, row.error_text);
  // The accepted rows all carry the difficulty 0 challenge, so one expected response serves them.
  // An accepted row with another difficulty would need its own.
  if (row.outcome == Outcome::kAccepted) {
    EXPECT_EQ(reply.response, hex(fixtures::kResponseDifficulty0));
  } else {
    EXPECT_TRUE(reply.response.empty());
  }
}

// GoogleTest puts the row name into the test name, so names must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, HandshakeMessageTest, ::testing::ValuesIn(message_cases()),
                         [](const ::testing::TestParamInfo<MessageCase>& row) { return std::string(row.param.name); });

TEST(HandshakeFailureTest, IdentityWithoutA64ByteSecretKeyCannotSign) {
  FixedConnection connection;
  // Leaves 63 of the 64 bytes that an Ed25519 secret key has in libsodium.
  connection.identity.secret_key.pop_back();
  const HandshakeReply reply = connection.read(hex(fixtures::kChallengeDifficulty0));
  EXPECT_EQ(reply.outcome, Outcome::kFailed);
  EXPECT_EQ(reply.error_text, "cannot sign the handshake");
  EXPECT_TRUE(reply.response.empty());
}

TEST(HandshakeFailureTest, RefusedServerKeyFailsAfterTheResponseWentOut) {
  // The all-zero point is refused by the key exchange, though signed properly.
  const FixedConnection connection;
  // The signature over the zero key is genuine, so the client gets past that check and fails at
  // the key exchange. By then the response is complete, so a failed reply can carry a response and
  // its outcome has to be read as well.
  const HandshakeReply reply = connection.read(signed_challenge(Bytes(32, 0), 0));
  EXPECT_EQ(reply.outcome, Outcome::kFailed);
  EXPECT_EQ(reply.error_id, 1);
  EXPECT_EQ(reply.error_text, "key agreement failed");
  EXPECT_EQ(reply.response.size(), kResponseSize);
}

TEST(HandshakeFailureTest, StopFlagEndsThePuzzleQuietly) {
  // Difficulty 255 cannot be met: without the flag this would try the whole budget.
  const FixedConnection connection;
  const Bytes challenge = signed_challenge(hex(fixtures::kServerEphemeral), 255);
  // Set before the call, so the result does not depend on timing between threads. The challenge
  // itself is properly signed, because a bad signature would fail before the puzzle starts.
  std::atomic<bool> stop{true};
  const HandshakeReply reply =
      client_handshake_reply(connection.state(false), challenge.data(), challenge.size(), &stop);
  EXPECT_EQ(reply.outcome, Outcome::kCancelled);
  EXPECT_TRUE(reply.error_text.empty());
  EXPECT_TRUE(reply.response.empty());
}

struct ZeroBitsCase {
  const char* name;
  Bytes bytes;
  int bits;
};

void PrintTo(const ZeroBitsCase& row, std::ostream* os) { *os << row.name; }

class LeadingZeroBitsTest : public ::testing::TestWithParam<ZeroBitsCase> {};

TEST_P(LeadingZeroBitsTest, CountsFromTheTopBitOfByteZero) {
  EXPECT_EQ(leading_zero_bits(GetParam().bytes), GetParam().bits);
}

// Whole zero bytes count 8 each and the first nonzero byte adds its own leading zeros: 00 00 0F
// gives 8 + 8 + 4 = 20. Counting stops there, so the zero byte after 0x40 adds nothing to its 1.
// No bytes at all give 0.
INSTANTIATE_TEST_SUITE_P(Table, LeadingZeroBitsTest,
                         ::testing::Values(ZeroBitsCase{"bytes_00_00_0F", {0x00, 0x00, 0x0F}, 20},
                                           ZeroBitsCase{"byte_FF", {0xFF}, 0}, ZeroBitsCase{"empty", {}, 0},
                                           ZeroBitsCase{"byte_01", {0x01}, 7},
                                           ZeroBitsCase{"byte_40_then_zeros", {0x40, 0x00}, 1},
                                           ZeroBitsCase{"all_zero_32_bytes", Bytes(32, 0), 256}),
                         [](const ::testing::TestParamInfo<ZeroBitsCase>& row) { return std::string(row.param.name); });

TEST(PuzzleTest, HashIsBlake2bOfSeedAndBigEndianCounter) {
  const Bytes seed = hex(fixtures::kPuzzleSeed);
  const PuzzleHash hash = puzzle_hash(seed.data(), 0);
  EXPECT_EQ(Bytes(hash.begin(), hash.end()), hex(fixtures::kPuzzleHashOfCounter0));
}

TEST(PuzzleTest, SolvesToTheFirstCounterThatReachesTheDifficulty) {
  const Bytes seed = hex(fixtures::kPuzzleSeed);
  // Zero and negative difficulties are met by the first counter, 0.
  EXPECT_EQ(solve_puzzle(seed.data(), 0, kPuzzleTryBudget), 0u);
  EXPECT_EQ(solve_puzzle(seed.data(), -3, kPuzzleTryBudget), 0u);
  // The fixture's seed hashes counter 0 to 0x3c..: two zero bits, so difficulty 1 takes counter 0.
  EXPECT_EQ(solve_puzzle(seed.data(), 1, kPuzzleTryBudget), 0u);
  EXPECT_EQ(solve_puzzle(seed.data(), 3, kPuzzleTryBudget), fixtures::kSolutionDifficulty3);
  EXPECT_EQ(solve_puzzle(seed.data(), 8, kPuzzleTryBudget), fixtures::kSolutionDifficulty8);
  // A budget that stops just short finds nothing.
  EXPECT_EQ(solve_puzzle(seed.data(), 8, fixtures::kSolutionDifficulty8), 0u);
}

TEST(PuzzleTest, VerifyAcceptsOnlyCountersThatReachTheDifficulty) {
  const Bytes seed = hex(fixtures::kPuzzleSeed);
  EXPECT_TRUE(verify_puzzle(seed.data(), 12345, 0));
  EXPECT_TRUE(verify_puzzle(seed.data(), fixtures::kSolutionDifficulty8, 8));
  // The solver returns the lowest counter that qualifies, so the one just before it has to be
  // refused.
  EXPECT_FALSE(verify_puzzle(seed.data(), fixtures::kSolutionDifficulty8 - 1, 8));
  // The difficulty is a minimum: the two zero bits of counter 0 satisfy 2 but not 3.
  EXPECT_TRUE(verify_puzzle(seed.data(), 0, 2));
  EXPECT_FALSE(verify_puzzle(seed.data(), 0, 3));
}

}  // namespace
}  // namespace qv
