/*
 * Turns one server handshake message into a HandshakeReply without sending anything or changing
 * the connection's state. client_handshake_reply sorts messages by kind: a refusal becomes a
 * failure, and a challenge that parses and echoes the client's nonce goes to answer_challenge.
 * That checks the server's signature, solves the puzzle, signs the client transcript, builds the
 * response and derives the session keys, in that order. The transcripts and messages are plain
 * concatenations, so field order and sizes must match what the server uses.
 */
#include "core/handshake.h"

#include "core/packet.h"
#include "core/puzzle.h"
#include "core/wire_constants.h"

namespace qv {
namespace {

// Challenge field offsets, in wire order.
constexpr size_t kEchoOffset = 1;
// Each offset is the previous one plus that field's size: 1, 17, 33, 65, 66, 98 and 130, with the
// 64-byte signature ending at 194.
constexpr size_t kServerNonceOffset = kEchoOffset + kHandshakeNonceSize;
constexpr size_t kSeedOffset = kServerNonceOffset + kHandshakeNonceSize;
constexpr size_t kDifficultyOffset = kSeedOffset + kPuzzleSeedSize;
constexpr size_t kServerEphemeralOffset = kDifficultyOffset + 1;
constexpr size_t kServerIdentityOffset = kServerEphemeralOffset + kKeyExchangePublicKeySize;
constexpr size_t kSignatureOffset = kServerIdentityOffset + kSignPublicKeySize;
// parse_challenge checks only kChallengeSize before slicing, so this equality is what keeps its
// last slice inside the message.
static_assert(kSignatureOffset + kSignatureSize == kChallengeSize);

// Refusal: kind, 4-byte code, 2-byte text length, text.
constexpr size_t kRefusalCodeEnd = 5;

// Does no bounds check; the caller must already know that offset + size lies within the payload.
Bytes slice(const uint8_t* payload, size_t offset, size_t size) {
  return Bytes(payload + offset, payload + offset + size);
}

void append(Bytes& out, const Bytes& part) { out.insert(out.end(), part.begin(), part.end()); }

void append_label(Bytes& out, std::string_view label) { out.insert(out.end(), label.begin(), label.end()); }

// Failures found on this side carry id 1, while a server refusal keeps the server's own code.
HandshakeReply failure(std::string text) {
  HandshakeReply reply;
  reply.outcome = HandshakeReply::Outcome::kFailed;
  reply.error_id = 1;
  reply.error_text = std::move(text);
  return reply;
}

HandshakeReply answer_challenge(const ClientHandshakeState& state, const Challenge& challenge,
                                const std::atomic<bool>* stop) {
  // Uses the client's own nonce, so a signature made for another attempt's nonce doesn't verify.
  // Checking it before the puzzle means a challenge with a bad signature costs no puzzle search.
  const Bytes transcript = server_transcript(state.client_nonce, challenge.server_nonce, challenge.server_ephemeral);
  if (!verify_signature(transcript.data(), transcript.size(), challenge.signature, challenge.server_identity)) {
    return failure("the server's identity signature is invalid");
  }

  const uint64_t solution = solve_puzzle(challenge.puzzle_seed.data(), challenge.difficulty, kPuzzleTryBudget, stop);
  // Must come before the solution check: a search cut short by the flag would otherwise be
  // reported as a puzzle failure. A flag raised just after a solution was found also cancels.
  if (stop != nullptr && stop->load(std::memory_order_acquire)) {
    HandshakeReply cancelled;
    cancelled.outcome = HandshakeReply::Outcome::kCancelled;
    return cancelled;
  }
  // The search is limited by kPuzzleTryBudget, so its result is verified rather than taken as
  // solved. Difficulty 0 asks for no zero bits and skips the check.
  if (challenge.difficulty != 0 && !verify_puzzle(challenge.puzzle_seed.data(), solution, challenge.difficulty)) {
    return failure("could not solve the connection puzzle");
  }

  // Covers both ephemeral keys, so the signature holds only for this exact key exchange.
  const Bytes signed_part = client_transcript(state.client_nonce, challenge.server_nonce, state.ephemeral.public_key,
                                              challenge.server_ephemeral);
  Bytes signature;
  if (!sign_message(signed_part.data(), signed_part.size(), state.identity.secret_key, signature)) {
    return failure("cannot sign the handshake");
  }

  HandshakeReply reply;
  // Filled before the keys are derived, so the failure return below still carries it.
  reply.response =
      build_response(state.client_nonce, challenge, solution, state.ephemeral.public_key, state.identity, signature);
  if (!state.ephemeral.client_session_keys(challenge.server_ephemeral, reply.keys)) {
    reply.outcome = HandshakeReply::Outcome::kFailed;
    reply.error_id = 1;
    reply.error_text = "key agreement failed";
    return reply;
  }
  reply.outcome = HandshakeReply::Outcome::kAccepted;
  return reply;
}

}  // namespace

Bytes build_hello(const Bytes& client_nonce) {
  Bytes out;
  out.reserve(kHelloSize);
  put_u8(out, kHandshakeHello);
  put_u32_be(out, kProtocolVersion);
  append(out, client_nonce);
  return out;
}

bool parse_challenge(const uint8_t* payload, size_t length, Challenge& out) {
  // The length test comes first so that payload[0] is not read from an empty message. On false,
  // out is left untouched.
  if (length < kChallengeSize || payload[0] != kHandshakeChallenge) return false;
  out.nonce_echo = slice(payload, kEchoOffset, kHandshakeNonceSize);
  out.server_nonce = slice(payload, kServerNonceOffset, kHandshakeNonceSize);
  out.puzzle_seed = slice(payload, kSeedOffset, kPuzzleSeedSize);
  out.difficulty = payload[kDifficultyOffset];
  out.server_ephemeral = slice(payload, kServerEphemeralOffset, kKeyExchangePublicKeySize);
  out.server_identity = slice(payload, kServerIdentityOffset, kSignPublicKeySize);
  out.signature = slice(payload, kSignatureOffset, kSignatureSize);
  return true;
}

ServerRefusal parse_server_refusal(const uint8_t* payload, size_t length) {
  ServerRefusal refusal;
  // Reads as much as the length allows: under 5 bytes gives code 0 and no text, and a message
  // ending before the full header gives the code alone.
  if (length < kRefusalCodeEnd) return refusal;
  refusal.code = read_u32_be(payload + 1);
  if (length < kErrorHeaderSize) return refusal;
  const size_t text_length = read_u16_be(payload + kRefusalCodeEnd);
  // The check above keeps this subtraction from wrapping. With a 7-byte header, a 10-byte message
  // claiming 5 text bytes has only 3, so the code is kept and the text stays empty.
  if (length - kErrorHeaderSize < text_length) return refusal;
  refusal.text.assign(reinterpret_cast<const char*>(payload + kErrorHeaderSize), text_length);
  return refusal;
}

Bytes server_transcript(const Bytes& client_nonce, const Bytes& server_nonce, const Bytes& server_ephemeral) {
  Bytes out;
  out.reserve(kTranscriptLabelSize + 2 * kHandshakeNonceSize + kKeyExchangePublicKeySize);
  append_label(out, kServerTranscriptLabel);
  append(out, client_nonce);
  append(out, server_nonce);
  append(out, server_ephemeral);
  return out;
}

Bytes client_transcript(const Bytes& client_nonce, const Bytes& server_nonce, const Bytes& client_ephemeral,
                        const Bytes& server_ephemeral) {
  Bytes out;
  out.reserve(kTranscriptLabelSize + 2 * kHandshakeNonceSize + 2 * kKeyExchangePublicKeySize);
  append_label(out, kClientTranscriptLabel);
  append(out, client_nonce);
  append(out, server_nonce);
  append(out, client_ephemeral);
  append(out, server_ephemeral);
  return out;
}

// The sizes add up to 1 + 16 + 16 + 32 + 8 + 32 + 32 + 8 + 64 = 209 bytes. The nonces and seed are
// sent back as raw bytes, the solution and counter as big-endian numbers.
Bytes build_response(const Bytes& client_nonce, const Challenge& challenge, uint64_t solution,
                     const Bytes& client_ephemeral, const Identity& identity, const Bytes& signature) {
  Bytes out;
  out.reserve(kResponseSize);
  put_u8(out, kHandshakeResponse);
  append(out, client_nonce);
  append(out, challenge.server_nonce);
  append(out, challenge.puzzle_seed);
  put_u64_be(out, solution);
  append(out, client_ephemeral);
  append(out, identity.public_key);
  put_u64_be(out, identity.counter);
  append(out, signature);
  return out;
}

HandshakeReply client_handshake_reply(const ClientHandshakeState& state, const uint8_t* payload, size_t length,
                                      const std::atomic<bool>* stop) {
  // An empty message reads as a hello, which a client ignores.
  const uint8_t kind = length == 0 ? kHandshakeHello : payload[0];
  if (kind == kHandshakeError) {
    const ServerRefusal refusal = parse_server_refusal(payload, length);
    HandshakeReply reply;
    reply.outcome = HandshakeReply::Outcome::kFailed;
    // A code above 0x7FFFFFFF turns negative here; 0xFFFFFFFF becomes -1.
    reply.error_id = static_cast<int32_t>(refusal.code);
    reply.error_text = refusal.text;
    return reply;
  }
  // The empty reply means kIgnored. Once done is set, a repeated challenge is not answered again,
  // so it yields no second set of keys.
  if (kind != kHandshakeChallenge || state.done) return {};

  Challenge challenge;
  if (!parse_challenge(payload, length, challenge)) return {};
  // A stale or forged echo must not end the attempt: the real challenge may follow.
  if (!bytes_equal(challenge.nonce_echo, state.client_nonce)) return {};
  return answer_challenge(state, challenge, stop);
}

}  // namespace qv
