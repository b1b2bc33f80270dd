#pragma once
// The server's side of the handshake, written apart from the client's so a
// misreading of the layout on one side shows up as a failed connection
// instead of cancelling out. Byte offsets are spelled out here on purpose.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/crypto.h"

namespace qv::testserver {

// The server's long-lived Ed25519 key pair (64-byte secret key).
struct ServerIdentity {
  Bytes public_key;
  Bytes secret_key;
  static ServerIdentity generate();
};

// What the server picked for one client's attempt.
struct ChallengeState {
  Bytes client_nonce;  // 16, from the hello
  Bytes server_nonce;  // 16
  Bytes puzzle_seed;   // 32
  uint8_t difficulty = 0;
  Bytes ephemeral_public;  // 32, X25519
  Bytes ephemeral_secret;  // 32
  // A fresh random seed unless one is given.
  static ChallengeState make(const Bytes& client_nonce, uint8_t difficulty, const Bytes& fixed_seed = {});
};

// A hello: kind 0, version 2 and 16 nonce bytes. False otherwise; the nonce
// is written only on success.
bool read_hello(const uint8_t* message, size_t length, Bytes& client_nonce);

// The 194-byte challenge, signed over the server transcript. With
// corrupt_signature one signature byte is flipped.
Bytes write_challenge(const ChallengeState& state, const ServerIdentity& identity, bool corrupt_signature);

// What the server learned from a response.
struct ResponseCheck {
  bool accepted = false;
  std::string problem;    // why it was refused
  Bytes client_identity;  // Ed25519 public key
  uint64_t identity_counter = 0;
  SessionKeys keys;  // the key-exchange server's keys
};
// Checks a 209-byte response: nonces, seed, puzzle, client signature; then
// derives the session keys as the key-exchange server.
ResponseCheck check_response(const ChallengeState& state, const uint8_t* message, size_t length);

// Kind 4 with a code and a text (cut at 65535 bytes).
Bytes write_refusal(uint32_t code, std::string_view text);

// Leading zero bits of the server's own puzzle hash: BLAKE2b-256 over the
// seed and the counter as 8 big-endian bytes.
int puzzle_zero_bits(const Bytes& seed, uint64_t counter);

}  // namespace qv::testserver
