#pragma once
// Thin wrappers over libsodium. None throws; each reports failure through its
// result, with the length contracts written beside it.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv {

using Bytes = std::vector<uint8_t>;

// Initialises libsodium once per process; later calls return the stored outcome.
bool crypto_init();

Bytes random_bytes(size_t n);

// Constant-time; different lengths are unequal, two empty strings equal.
bool bytes_equal(const Bytes& a, const Bytes& b);

// BLAKE2b, keyed when key is not empty. An output length outside 1..64 or a
// key over 64 bytes gives output_length zero bytes.
Bytes hash_bytes(const uint8_t* data, size_t length, size_t output_length, const Bytes& key = {});
Bytes hash_bytes(const Bytes& data, size_t output_length, const Bytes& key = {});

// The same hash written into out[0, output_length), for loops that cannot
// afford an allocation per hash; same zero-filling rules.
void hash_into(uint8_t* out, size_t output_length, const uint8_t* data, size_t length, const uint8_t* key = nullptr,
               size_t key_length = 0);

constexpr size_t kAeadKeySize = 32;
constexpr size_t kAeadNonceSize = 12;
constexpr size_t kAeadTagSize = 16;

// ChaCha20-Poly1305 (IETF), detached 16-byte tag, into caller buffers so the
// per-datagram path never allocates; nonce points at 12 bytes. Sealing writes
// plaintext_length bytes of ciphertext and the tag, nothing on false (a key
// that is not 32 bytes). Opening writes ciphertext_length bytes of plaintext
// and zeroes them when it returns false (wrong key length, or the tag does
// not verify).
bool aead_seal_into(const Bytes& key, const uint8_t* nonce, const uint8_t* ad, size_t ad_length,
                    const uint8_t* plaintext, size_t plaintext_length, uint8_t* ciphertext, uint8_t* tag);
bool aead_open_into(const Bytes& key, const uint8_t* nonce, const uint8_t* ad, size_t ad_length,
                    const uint8_t* ciphertext, size_t ciphertext_length, const uint8_t* tag, uint8_t* plaintext);

struct SessionKeys {
  Bytes receive_key;
  Bytes send_key;
  // Present only when both keys hold exactly 32 bytes.
  bool present() const { return receive_key.size() == 32 && send_key.size() == 32; }
};

// An X25519 public key, as the handshake carries it.
constexpr size_t kKeyExchangePublicKeySize = 32;

// The X25519 key pair of one connection.
struct KeyPair {
  Bytes public_key;  // 32 bytes
  Bytes secret_key;  // 32 bytes

  static KeyPair generate();

  // Key-exchange client session keys against the server's ephemeral public
  // key. False when that key is not 32 bytes or the shared point is refused.
  bool client_session_keys(const Bytes& server_public_key, SessionKeys& keys) const;
};

constexpr size_t kSignatureSize = 64;
constexpr size_t kSignPublicKeySize = 32;
constexpr size_t kSignSecretKeySize = 64;

// Ed25519 detached signature; false when the secret key is not 64 bytes.
bool sign_message(const uint8_t* message, size_t length, const Bytes& secret_key, Bytes& signature);

// False when the signature is not 64 bytes or the public key not 32.
bool verify_signature(const uint8_t* message, size_t length, const Bytes& signature, const Bytes& public_key);

}  // namespace qv
