// Feeds arbitrary handshake messages to the client's reading of them: no
// crash, no read past the message, and a verdict for every input.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/handshake.h"
#include "core/tests/fixtures/handshake_fixtures.h"
#include "core/text_util.h"
#include "core/wire_constants.h"

namespace {

// Difficulties above this make a single input run for seconds without
// reaching new code; the puzzle itself is covered by the unit tests.
constexpr uint8_t kMaxFuzzDifficulty = 10;
constexpr size_t kDifficultyOffset = 65;

struct FixedConnection {
  qv::Identity identity;
  qv::KeyPair ephemeral;
  qv::Bytes client_nonce = qv::hex_decode(qv::fixtures::kClientNonce);
  FixedConnection() {
    identity.secret_key = qv::hex_decode(qv::fixtures::kClientIdentitySecret);
    identity.public_key = qv::hex_decode(qv::fixtures::kClientIdentity);
    ephemeral.secret_key = qv::hex_decode(qv::fixtures::kClientEphemeralSecret);
    ephemeral.public_key = qv::hex_decode(qv::fixtures::kClientEphemeral);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const FixedConnection connection;
  // An exact copy, so the sanitizers see any read past the message's end.
  std::vector<uint8_t> message(data, data + size);
  if (message.size() > kDifficultyOffset && message[kDifficultyOffset] > kMaxFuzzDifficulty) {
    message[kDifficultyOffset] = kMaxFuzzDifficulty;
  }
  for (const bool done : {false, true}) {
    const qv::ClientHandshakeState state{connection.identity, connection.ephemeral, connection.client_nonce, done};
    const qv::HandshakeReply reply = qv::client_handshake_reply(state, message.data(), message.size(), nullptr);
    if (reply.outcome == qv::HandshakeReply::Outcome::kAccepted && reply.response.size() != qv::kResponseSize) {
      __builtin_trap();
    }
  }
  qv::Challenge challenge;
  qv::parse_challenge(message.data(), message.size(), challenge);
  qv::parse_server_refusal(message.data(), message.size());
  return 0;
}
