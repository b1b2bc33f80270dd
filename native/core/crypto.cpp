/*
 * Wraps libsodium's hashing, authenticated encryption, key exchange and signatures. The library
 * takes raw pointers and trusts the caller for fixed-size keys and signatures, so the wrappers
 * compare vector lengths first and return false on a mismatch. Buffers passed as raw pointers
 * carry no length to check and must be large enough. Initialisation runs on demand before random
 * bytes or a key pair are drawn.
 */
#include "core/crypto.h"

#include <sodium.h>

#include <mutex>
#include <utility>

namespace qv {

bool crypto_init() {
  static std::once_flag once;
  static bool ready = false;
  // Concurrent first callers wait here until the outcome is stored. sodium_init gives 1 when the
  // library was already initialised, which also counts as ready.
  std::call_once(once, [] { ready = sodium_init() >= 0; });
  return ready;
}

Bytes random_bytes(size_t n) {
  Bytes out(n);
  if (n > 0) {
    crypto_init();
    randombytes_buf(out.data(), n);
  }
  return out;
}

bool bytes_equal(const Bytes& a, const Bytes& b) {
  // Only the contents are compared in constant time; a difference in length shows at once.
  if (a.size() != b.size()) return false;
  if (a.empty()) return true;
  return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

void hash_into(uint8_t* out, size_t output_length, const uint8_t* data, size_t length, const uint8_t* key,
               size_t key_length) {
  // The one-shot BLAKE2b takes any output length from 1 to 64, below the
  // 16-byte minimum libsodium advertises for its generic hash.
  if (output_length < 1 || output_length > crypto_generichash_BYTES_MAX ||
      key_length > crypto_generichash_KEYBYTES_MAX) {
    // The caller gets zeros rather than whatever the buffer held, but no error, so lengths have to
    // be right beforehand.
    if (output_length > 0) sodium_memzero(out, output_length);
    return;
  }
  // An empty key is passed as null, which selects the unkeyed hash.
  crypto_generichash(out, output_length, data, length, key_length > 0 ? key : nullptr, key_length);
}

Bytes hash_bytes(const uint8_t* data, size_t length, size_t output_length, const Bytes& key) {
  Bytes out(output_length, 0);
  hash_into(out.data(), out.size(), data, length, key.data(), key.size());
  return out;
}

Bytes hash_bytes(const Bytes& data, size_t output_length, const Bytes& key) {
  return hash_bytes(data.data(), data.size(), output_length, key);
}

// The associated data is authenticated but not encrypted, and opening needs the same bytes. A
// nonce must not be used twice with one key; nothing here checks that, so the caller has to keep
// nonces distinct.
bool aead_seal_into(const Bytes& key, const uint8_t* nonce, const uint8_t* ad, size_t ad_length,
                    const uint8_t* plaintext, size_t plaintext_length, uint8_t* ciphertext, uint8_t* tag) {
  if (key.size() != kAeadKeySize || nonce == nullptr || tag == nullptr) return false;
  // libsodium declares the output non-null even when it is empty; nothing is
  // written through it then.
  uint8_t no_output = 0;
  unsigned long long tag_length = 0;
  crypto_aead_chacha20poly1305_ietf_encrypt_detached(plaintext_length == 0 ? &no_output : ciphertext, tag, &tag_length,
                                                     plaintext, plaintext_length, ad, ad_length, nullptr, nonce,
                                                     key.data());
  return true;
}

bool aead_open_into(const Bytes& key, const uint8_t* nonce, const uint8_t* ad, size_t ad_length,
                    const uint8_t* ciphertext, size_t ciphertext_length, const uint8_t* tag, uint8_t* plaintext) {
  if (key.size() != kAeadKeySize || nonce == nullptr || tag == nullptr) {
    // The same promise as after a bad tag: on false the output holds zeros, not old content.
    if (ciphertext_length > 0) sodium_memzero(plaintext, ciphertext_length);
    return false;
  }
  // libsodium declares the ciphertext and output non-null even when empty.
  const uint8_t no_input = 0;
  uint8_t no_output = 0;
  const bool empty = ciphertext_length == 0;
  // Zeroed here on a bad tag whatever the library version leaves there, so
  // no caller can mistake stale bytes for plaintext.
  if (crypto_aead_chacha20poly1305_ietf_decrypt_detached(empty ? &no_output : plaintext, nullptr,
                                                         empty ? &no_input : ciphertext, ciphertext_length, tag, ad,
                                                         ad_length, nonce, key.data()) != 0) {
    if (!empty) sodium_memzero(plaintext, ciphertext_length);
    return false;
  }
  return true;
}

// Ties the size the header publishes to the library's own, so a mismatch stops the build.
static_assert(kKeyExchangePublicKeySize == crypto_kx_PUBLICKEYBYTES);

KeyPair KeyPair::generate() {
  crypto_init();
  KeyPair pair;
  pair.public_key.resize(crypto_kx_PUBLICKEYBYTES);
  pair.secret_key.resize(crypto_kx_SECRETKEYBYTES);
  crypto_kx_keypair(pair.public_key.data(), pair.secret_key.data());
  return pair;
}

bool KeyPair::client_session_keys(const Bytes& server_public_key, SessionKeys& keys) const {
  // Our own keys are checked as well, since a default-constructed KeyPair holds empty vectors that
  // the library would read past.
  if (server_public_key.size() != crypto_kx_PUBLICKEYBYTES || public_key.size() != crypto_kx_PUBLICKEYBYTES ||
      secret_key.size() != crypto_kx_SECRETKEYBYTES) {
    return false;
  }
  Bytes rx(crypto_kx_SESSIONKEYBYTES);
  Bytes tx(crypto_kx_SESSIONKEYBYTES);
  // The server derives the same two keys with the roles swapped: what the client receives with is
  // what the server sends with.
  if (crypto_kx_client_session_keys(rx.data(), tx.data(), public_key.data(), secret_key.data(),
                                    server_public_key.data()) != 0) {
    return false;
  }
  // Assigned only after the derivation succeeded, so a false result leaves the caller's keys as
  // they were.
  keys.receive_key = std::move(rx);
  keys.send_key = std::move(tx);
  return true;
}

bool sign_message(const uint8_t* message, size_t length, const Bytes& secret_key, Bytes& signature) {
  if (secret_key.size() != kSignSecretKeySize) return false;
  Bytes sig(kSignatureSize);
  crypto_sign_detached(sig.data(), nullptr, message, length, secret_key.data());
  // The signature replaces the caller's only here; a wrong key length leaves it untouched.
  signature = std::move(sig);
  return true;
}

bool verify_signature(const uint8_t* message, size_t length, const Bytes& signature, const Bytes& public_key) {
  // The library reads fixed sizes from both pointers, so a short signature or key from a peer has
  // to be turned away first.
  if (signature.size() != kSignatureSize || public_key.size() != kSignPublicKeySize) return false;
  return crypto_sign_verify_detached(signature.data(), message, length, public_key.data()) == 0;
}

}  // namespace qv
