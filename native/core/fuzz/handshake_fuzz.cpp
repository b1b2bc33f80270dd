// Feeds arbitrary handshake messages to the client's reading of them: no
// crash, no read past the message, and a verdict for every input.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/handshake.h"
#include "core/tests/fixtures/fixture_connection.h"
#include "core/wire_constants.h"

namespace {

// Difficulties above this make a single input run for seconds without
// reaching new code; the puzzle itself is covered by the unit tests.
constexpr uint8_t kMaxFuzzDifficulty = 10;
constexpr size_t kDifficultyOffset = 65;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const qv::fixtures::FixtureConnection connection;
  // An exact copy, so the sanitizers see any read past the message's end.
  std::vector<uint8_t> message(data, data + size);
  if (message.size() > kDifficultyOffset && message[kDifficultyOffset] > kMaxFuzzDifficulty) {
    message[kDifficultyOffset] = kMaxFuzzDifficulty;
  }
  for (const bool done : {false, true}) {
    const qv::HandshakeReply reply =
        qv::client_handshake_reply(connection.state(done), message.data(), message.size(), nullptr);
    if (reply.outcome == qv::HandshakeReply::Outcome::kAccepted && reply.response.size() != qv::kResponseSize) {
      __builtin_trap();
    }
  }
  qv::Challenge challenge;
  qv::parse_challenge(message.data(), message.size(), challenge);
  qv::parse_server_refusal(message.data(), message.size());
  return 0;
}
