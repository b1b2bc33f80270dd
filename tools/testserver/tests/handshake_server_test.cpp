// The test server's own handshake code against the same independently made
// bytes the client is checked against: the two sides cannot share a misreading.
#include <gtest/gtest.h>
#include <sodium.h>

#include "core/tests/fixtures/handshake_fixtures.h"
#include "core/text_util.h"
#include "tools/testserver/server_handshake.h"

namespace qv::testserver {
namespace {

Bytes hex(std::string_view text) { return hex_decode(text); }

// Derives the key pair from a fixed seed. Ed25519 signatures are deterministic, so the same key
// and message give the same bytes, which lets whole challenges be compared.
ServerIdentity fixture_identity() {
  ServerIdentity identity;
  identity.public_key.resize(crypto_sign_PUBLICKEYBYTES);
  identity.secret_key.resize(crypto_sign_SECRETKEYBYTES);
  const Bytes seed = hex(fixtures::kServerIdentitySeed);
  crypto_sign_seed_keypair(identity.public_key.data(), identity.secret_key.data(), seed.data());
  return identity;
}

// What the server would remember after sending its challenge, with fixture values in place of
// random ones; only the difficulty varies.
ChallengeState fixture_state(uint8_t difficulty) {
  ChallengeState state;
  state.client_nonce = hex(fixtures::kClientNonce);
  state.server_nonce = hex(fixtures::kServerNonce);
  state.puzzle_seed = hex(fixtures::kPuzzleSeed);
  state.difficulty = difficulty;
  state.ephemeral_public = hex(fixtures::kServerEphemeral);
  state.ephemeral_secret = hex(fixtures::kServerEphemeralSecret);
  return state;
}

TEST(ServerHandshakeTest, ReadsTheFixtureHello) {
  const Bytes hello = hex(fixtures::kHello);
  Bytes nonce;
  ASSERT_TRUE(read_hello(hello.data(), hello.size(), nonce));
  EXPECT_EQ(nonce, hex(fixtures::kClientNonce));
  Bytes untouched;
  Bytes version_3 = hello;
  // Byte 4 sits right before the nonce at bytes 5 to 20, so this hello differs from the accepted
  // one in that byte alone.
  version_3[4] = 3;
  EXPECT_FALSE(read_hello(version_3.data(), version_3.size(), untouched));
  EXPECT_FALSE(read_hello(hello.data(), hello.size() - 1, untouched));
  // Neither refusal may write to the output, so a caller never sees a nonce from a hello that was
  // turned down.
  EXPECT_TRUE(untouched.empty());
}

TEST(ServerHandshakeTest, WritesTheFixtureChallenges) {
  const ServerIdentity identity = fixture_identity();
  EXPECT_EQ(write_challenge(fixture_state(0), identity, false), hex(fixtures::kChallengeDifficulty0));
  EXPECT_EQ(write_challenge(fixture_state(8), identity, false), hex(fixtures::kChallengeDifficulty8));
  const Bytes corrupt = write_challenge(fixture_state(0), identity, true);
  // The corrupted challenge keeps the full length, so it differs from the good one in content and
  // not by being cut short.
  EXPECT_EQ(corrupt.size(), 194u);
  EXPECT_NE(corrupt, hex(fixtures::kChallengeDifficulty0));
}

TEST(ServerHandshakeTest, AcceptsTheFixtureResponsesWithMirroredKeys) {
  for (const auto& [difficulty, response] :
       {std::pair{uint8_t{0}, fixtures::kResponseDifficulty0}, std::pair{uint8_t{8}, fixtures::kResponseDifficulty8}}) {
    const Bytes message = hex(response);
    // The state must carry the difficulty the response was made for, since the check measures the
    // solution against the state.
    const ResponseCheck check = check_response(fixture_state(difficulty), message.data(), message.size());
    ASSERT_TRUE(check.accepted) << check.problem;
    EXPECT_EQ(check.client_identity, hex(fixtures::kClientIdentity));
    EXPECT_EQ(check.identity_counter, fixtures::kIdentityCounter);
    // The keys are mirrored: what the client sends with, the server receives with, and the other
    // way round.
    EXPECT_EQ(check.keys.receive_key, hex(fixtures::kClientSendKey));
    EXPECT_EQ(check.keys.send_key, hex(fixtures::kClientReceiveKey));
  }
}

struct RefusedCase {
  const char* name;
  size_t offset;  // byte flipped in the difficulty-8 response; SIZE_MAX: cut to 208 bytes
  uint8_t difficulty;
  const char* problem;
};

// GoogleTest finds this by argument lookup and prints the row's name in failure messages instead
// of its raw bytes.
void PrintTo(const RefusedCase& row, std::ostream* os) { *os << row.name; }

class ServerRefusesResponseTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(ServerRefusesResponseTest, NamesTheProblem) {
  const RefusedCase& row = GetParam();
  Bytes message = hex(fixtures::kResponseDifficulty8);
  // The marker has to be tested before the offset is used as an index. Removing one byte from the
  // 209 leaves 208.
  if (row.offset == SIZE_MAX) {
    message.pop_back();
  } else {
    // Flipping the lowest bit changes a single field by the smallest step; an odd byte goes down
    // by one, as the solution row's name says.
    message[row.offset] ^= 0x01;
  }
  const ResponseCheck check = check_response(fixture_state(row.difficulty), message.data(), message.size());
  EXPECT_FALSE(check.accepted);
  EXPECT_EQ(check.problem, row.problem);
}

// Each row breaks one field and expects the problem named for it. The row's name becomes the end
// of the test's name, so it may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, ServerRefusesResponseTest,
                         ::testing::Values(RefusedCase{"cut_to_208_bytes", SIZE_MAX, 8, "malformed response"},
                                           RefusedCase{"client_nonce", 3, 8, "nonce mismatch"},
                                           RefusedCase{"server_nonce", 20, 8, "nonce mismatch"},
                                           RefusedCase{"puzzle_seed", 40, 8, "seed mismatch"},
                                           RefusedCase{"solution_one_lower", 72, 8, "puzzle not solved"},
                                           RefusedCase{"client_ephemeral", 80, 8, "bad client signature"},
                                           RefusedCase{"signature", 150, 8, "bad client signature"},
                                           RefusedCase{"kind", 0, 8, "malformed response"}),
                         [](const ::testing::TestParamInfo<RefusedCase>& row) { return std::string(row.param.name); });

// The same response is accepted at difficulty 0 in the test above, so the only thing wrong here is
// that its solution falls short of 8 zero bits.
TEST(ServerHandshakeTest, UnsolvedPuzzleIsRefusedThoughTheSignatureHolds) {
  const Bytes message = hex(fixtures::kResponseDifficulty0);
  const ResponseCheck check = check_response(fixture_state(8), message.data(), message.size());
  EXPECT_FALSE(check.accepted);
  EXPECT_EQ(check.problem, "puzzle not solved");
}

TEST(ServerHandshakeTest, RefusalCarriesCodeLengthAndText) {
  // Read as 04 for the kind, 00000007 for the code, 000e for the 14 bytes of text, then the text.
  // An empty text still has its length field, 0000, which makes 7 bytes.
  EXPECT_EQ(write_refusal(7, "server is full"), hex("0400000007000e7365727665722069732066756c6c"));
  EXPECT_EQ(write_refusal(0x01020304, ""), hex("04010203040000"));
}

TEST(ServerHandshakeTest, PuzzleBitsAgreeWithTheFixture) {
  const Bytes seed = hex(fixtures::kPuzzleSeed);
  EXPECT_EQ(puzzle_zero_bits(seed, 0), 2);
  // At least 8 rather than exactly 8, because a solution may have more zero bits than asked for.
  EXPECT_GE(puzzle_zero_bits(seed, fixtures::kSolutionDifficulty8), 8);
  // The number just below the difficulty-3 solution must fall short, which catches a count that is
  // too generous.
  EXPECT_LT(puzzle_zero_bits(seed, fixtures::kSolutionDifficulty3 - 1), 3);
}

}  // namespace
}  // namespace qv::testserver
