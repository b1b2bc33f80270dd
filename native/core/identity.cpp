#include "core/identity.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "core/base64.h"
#include "core/leading_zero_bits.h"
#include "core/text_util.h"

namespace qv {
namespace {

constexpr size_t kLevelDigestSize = 32;
constexpr size_t kUidDigestSize = 20;
constexpr size_t kCounterDigitsMax = 20;  // 2^64-1 has 20 decimal digits

// The level text (public key text, then the counter in decimal) held in one
// buffer whose counter digits are stepped in place, so a try costs one hash
// and no allocation.
class LevelText {
 public:
  LevelText(std::string_view key_text, uint64_t counter) : text_(key_text) {
    crypto_init();  // selects the fastest BLAKE2b code for this machine
    text_ += std::to_string(counter);
    text_.reserve(key_text.size() + kCounterDigitsMax);
    key_length_ = key_text.size();
  }

  // Caller keeps the counter below 2^64-1, so the digits never outgrow 20.
  void increment() {
    for (size_t i = text_.size(); i > key_length_; --i) {
      char& digit = text_[i - 1];
      if (digit != '9') {
        ++digit;
        return;
      }
      digit = '0';
    }
    // All nines became zeros: one digit longer, led by a one.
    text_[key_length_] = '1';
    text_.push_back('0');
  }

  int level() const {
    uint8_t digest[kLevelDigestSize];
    hash_into(digest, sizeof digest, reinterpret_cast<const uint8_t*>(text_.data()), text_.size());
    return leading_zero_bits(digest, sizeof digest);
  }

 private:
  std::string text_;
  size_t key_length_;
};

}  // namespace

Identity Identity::generate() {
  crypto_init();
  Identity identity;
  identity.public_key.resize(crypto_sign_PUBLICKEYBYTES);
  identity.secret_key.resize(crypto_sign_SECRETKEYBYTES);
  crypto_sign_keypair(identity.public_key.data(), identity.secret_key.data());
  return identity;
}

bool Identity::loaded() const {
  return public_key.size() == kSignPublicKeySize && secret_key.size() == kSignSecretKeySize;
}

std::string Identity::serialize() const {
  std::string line(kIdentityMagic);
  line += ':';
  line += base64_encode(secret_key);
  line += ':';
  line += std::to_string(counter);
  return line;
}

bool Identity::parse(std::string_view line, Identity& out) {
  const std::vector<std::string> parts = split_text(line, ':', true);
  if (parts.size() < 3 || parts[0] != kIdentityMagic) return false;
  Bytes secret = base64_decode(parts[1]);
  if (secret.size() != kSignSecretKeySize) return false;
  // The public key is the secret key's second half as stored, not derived
  // again from the seed.
  out.public_key.assign(secret.end() - kSignPublicKeySize, secret.end());
  out.secret_key = std::move(secret);
  out.counter = parse_unsigned(parts[2], 0);
  return true;
}

int identity_level(std::string_view public_key_text, uint64_t counter) {
  return LevelText(public_key_text, counter).level();
}

int Identity::security_level() const { return identity_level(base64_encode(public_key), counter); }

int Identity::improve(int target_level, uint64_t tries) {
  const std::string key_text = base64_encode(public_key);
  int best = identity_level(key_text, counter);
  uint64_t best_counter = counter;
  if (best >= target_level) return best;
  const uint64_t start = std::max(counter, searched_to);
  LevelText text(key_text, start);
  // Counters above 2^64-1 do not exist; the search ends there instead of wrapping.
  const uint64_t limit = std::min(tries, std::numeric_limits<uint64_t>::max() - start);
  uint64_t tried = 0;
  while (tried < limit && best < target_level) {
    text.increment();
    ++tried;
    const int level = text.level();
    if (level > best) {
      best = level;
      best_counter = start + tried;
    }
  }
  counter = best_counter;
  searched_to = start + tried;
  return best;
}

std::string Identity::uid() const {
  const std::string key_text = base64_encode(public_key);
  uint8_t digest[kUidDigestSize];
  hash_into(digest, sizeof digest, reinterpret_cast<const uint8_t*>(key_text.data()), key_text.size());
  return base64_encode(digest, sizeof digest);
}

}  // namespace qv
