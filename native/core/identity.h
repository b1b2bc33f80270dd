#pragma once
// The client's long-lived Ed25519 identity, its "identity.txt" line, its
// security level (leading zero bits of BLAKE2b-256 over the public key's
// base64 text followed by the counter in decimal) and its short unique id.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/crypto.h"

namespace qv {

constexpr std::string_view kIdentityMagic = "QVID1";
constexpr size_t kIdentityUidLength = 28;

struct Identity {
  Bytes public_key;  // 32 bytes
  Bytes secret_key;  // 64 bytes: seed, then the public key
  uint64_t counter = 0;
  // The highest counter a search on this record has tried without beating
  // `counter`; a later search goes on from there instead of trying the same
  // counters again, so a search cut into slices covers what one long search
  // would. Not part of the line; 0 for a record just made or read.
  uint64_t searched_to = 0;

  // A fresh key pair with counter 0 (initialises the crypto library first).
  static Identity generate();

  // Public key of 32 bytes and secret key of 64.
  bool loaded() const;

  // "QVID1:" + base64 of the secret key + ":" + counter, no line break.
  std::string serialize() const;

  // Reads an identity line (already trimmed). On failure out is unchanged.
  // Parts after the third are ignored; the counter reads with strtoull rules
  // and defaults to 0.
  static bool parse(std::string_view line, Identity& out);

  int security_level() const;

  // Tries up to `tries` counters above the current one (above searched_to
  // when that is higher) while the level stays below target_level, keeps the
  // smallest counter of the best level, and returns that level. The counter
  // never goes down and never wraps: the search stops at 2^64-1.
  int improve(int target_level, uint64_t tries);

  // base64 of the 20-byte BLAKE2b digest of the public key's base64 text.
  std::string uid() const;
};

// Level of a public key text (base64) with a counter: 0 to 256.
int identity_level(std::string_view public_key_text, uint64_t counter);

}  // namespace qv
