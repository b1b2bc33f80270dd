/*
 * Builds and checks the handshake messages as raw bytes at fixed offsets. The nonce taken from a
 * hello goes into a ChallengeState, which write_challenge sends out and signs and check_response
 * later compares with the client's answer. Both calls need the same state, since it holds the
 * nonces, the seed and the ephemeral secret from which the session keys are derived.
 */
#include "tools/testserver/server_handshake.h"

#include <sodium.h>

#include "core/wire_constants.h"

namespace qv::testserver {
namespace {

void append(Bytes& out, const Bytes& part) { out.insert(out.end(), part.begin(), part.end()); }

void append_text(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

// Writes the lowest given number of bytes, highest first: 0x0102 in 2 bytes becomes 01 02. Higher
// bytes of the value are dropped.
void append_big_endian(Bytes& out, uint64_t value, int bytes) {
  for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

uint64_t big_endian_at(const uint8_t* bytes, int count) {
  uint64_t value = 0;
  for (int i = 0; i < count; ++i) value = (value << 8) | bytes[i];
  return value;
}

// Does no bounds check; callers compare the message length with the last offset they read before
// calling it.
Bytes bytes_at(const uint8_t* message, size_t offset, size_t count) {
  return Bytes(message + offset, message + offset + count);
}

// The sizes are compared first because sodium_memcmp reads a.size() bytes from both buffers.
bool same(const Bytes& a, const Bytes& b) {
  return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

ResponseCheck refused(std::string problem) {
  ResponseCheck check;
  check.problem = std::move(problem);
  return check;
}

}  // namespace

ServerIdentity ServerIdentity::generate() {
  ServerIdentity identity;
  identity.public_key.resize(crypto_sign_PUBLICKEYBYTES);
  identity.secret_key.resize(crypto_sign_SECRETKEYBYTES);
  crypto_sign_keypair(identity.public_key.data(), identity.secret_key.data());
  return identity;
}

// Each call draws a new server nonce and ephemeral key pair, so a response to an earlier challenge
// no longer matches. Keep the state when the same hello is answered again.
ChallengeState ChallengeState::make(const Bytes& client_nonce, uint8_t difficulty, const Bytes& fixed_seed) {
  ChallengeState state;
  state.client_nonce = client_nonce;
  state.server_nonce.resize(16);
  randombytes_buf(state.server_nonce.data(), state.server_nonce.size());
  state.puzzle_seed = fixed_seed;
  // Only a seed of exactly 32 bytes is kept; the empty default and any other size are resized and
  // overwritten with random bytes.
  if (state.puzzle_seed.size() != 32) {
    state.puzzle_seed.resize(32);
    randombytes_buf(state.puzzle_seed.data(), state.puzzle_seed.size());
  }
  state.difficulty = difficulty;
  state.ephemeral_public.resize(crypto_kx_PUBLICKEYBYTES);
  state.ephemeral_secret.resize(crypto_kx_SECRETKEYBYTES);
  crypto_kx_keypair(state.ephemeral_public.data(), state.ephemeral_secret.data());
  return state;
}

// The shortest valid hello is 1 + 4 + 16 = 21 bytes, with the nonce at offset 5. Bytes beyond that
// are ignored.
bool read_hello(const uint8_t* message, size_t length, Bytes& client_nonce) {
  // kind (1) + version (4) + nonce (16)
  if (length < 21 || message[0] != 0 || big_endian_at(message + 1, 4) != kProtocolVersion) return false;
  client_nonce = bytes_at(message, 5, 16);
  return true;
}

Bytes write_challenge(const ChallengeState& state, const ServerIdentity& identity, bool corrupt_signature) {
  Bytes transcript;
  // The client has to rebuild these parts in this order, or the signature does not verify.
  append_text(transcript, kServerTranscriptLabel);
  append(transcript, state.client_nonce);
  append(transcript, state.server_nonce);
  append(transcript, state.ephemeral_public);

  Bytes signature(crypto_sign_BYTES);
  crypto_sign_detached(signature.data(), nullptr, transcript.data(), transcript.size(), identity.secret_key.data());
  // A single changed bit makes verification fail while the message keeps its length and layout, so
  // the client gets as far as checking the signature.
  if (corrupt_signature) signature[10] ^= 0x01;

  Bytes message;
  message.push_back(1);
  append(message, state.client_nonce);      // 1..16
  append(message, state.server_nonce);      // 17..32
  append(message, state.puzzle_seed);       // 33..64
  message.push_back(state.difficulty);      // 65
  append(message, state.ephemeral_public);  // 66..97
  append(message, identity.public_key);     // 98..129
  append(message, signature);               // 130..193
  return message;
}

ResponseCheck check_response(const ChallengeState& state, const uint8_t* message, size_t length) {
  // The signature ends at 145 + 64 = 209, so this one check covers every fixed offset read below.
  if (length < 209 || message[0] != 2) return refused("malformed response");
  const Bytes client_nonce = bytes_at(message, 1, 16);
  const Bytes server_nonce = bytes_at(message, 17, 16);
  const Bytes seed = bytes_at(message, 33, 32);
  const uint64_t solution = big_endian_at(message + 65, 8);
  const Bytes client_ephemeral = bytes_at(message, 73, 32);
  const Bytes client_identity = bytes_at(message, 105, 32);
  const uint64_t counter = big_endian_at(message + 137, 8);
  const Bytes signature = bytes_at(message, 145, 64);

  if (!same(client_nonce, state.client_nonce) || !same(server_nonce, state.server_nonce)) {
    return refused("nonce mismatch");
  }
  if (!same(seed, state.puzzle_seed)) return refused("seed mismatch");
  // With difficulty 0 any solution passes and nothing is hashed. With 8, a digest starting with
  // 0x00 passes, while one starting with 0x01 has 7 zero bits and is refused.
  if (state.difficulty > 0 && puzzle_zero_bits(seed, solution) < state.difficulty) return refused("puzzle not solved");

  Bytes transcript;
  append_text(transcript, kClientTranscriptLabel);
  append(transcript, client_nonce);
  append(transcript, server_nonce);
  // The client's ephemeral key comes before the server's here. Signing both ties the client's
  // identity key to this key exchange.
  append(transcript, client_ephemeral);
  append(transcript, state.ephemeral_public);
  if (crypto_sign_verify_detached(signature.data(), transcript.data(), transcript.size(), client_identity.data()) !=
      0) {
    return refused("bad client signature");
  }

  ResponseCheck check;
  check.keys.receive_key.resize(crypto_kx_SESSIONKEYBYTES);
  check.keys.send_key.resize(crypto_kx_SESSIONKEYBYTES);
  // The receive key comes first, then the send key; swapping them would leave the two sides with
  // keys that do not pair up. The call fails when the client's public key is unacceptable.
  if (crypto_kx_server_session_keys(check.keys.receive_key.data(), check.keys.send_key.data(),
                                    state.ephemeral_public.data(), state.ephemeral_secret.data(),
                                    client_ephemeral.data()) != 0) {
    return refused("key agreement failed");
  }
  check.accepted = true;
  check.client_identity = client_identity;
  check.identity_counter = counter;
  return check;
}

Bytes write_refusal(uint32_t code, std::string_view text) {
  // The length field has two bytes, so a text of 70000 bytes is cut to 65535 and the field still
  // matches what follows. The cut counts bytes, not characters.
  const size_t length = text.size() < 65535 ? text.size() : 65535;
  Bytes message;
  message.push_back(4);
  append_big_endian(message, code, 4);
  append_big_endian(message, length, 2);
  append_text(message, text.substr(0, length));
  return message;
}

// Counts from the top bit of the first digest byte and stops at the first 1: a digest starting 00
// 1F gives 8 + 3 = 11. A digest of zeros only would give 256.
int puzzle_zero_bits(const Bytes& seed, uint64_t counter) {
  Bytes input = seed;
  append_big_endian(input, counter, 8);
  uint8_t digest[32];
  crypto_generichash(digest, sizeof digest, input.data(), input.size(), nullptr, 0);
  int bits = 0;
  for (const uint8_t byte : digest) {
    for (int bit = 7; bit >= 0; --bit) {
      if ((byte >> bit) & 1) return bits;
      ++bits;
    }
  }
  return bits;
}

}  // namespace qv::testserver
