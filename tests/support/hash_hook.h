#pragma once
// Puts the test program in front of libsodium's BLAKE2b, so a test can hold a
// search (the puzzle, an identity raise) at a hash and do something while it
// waits, without timing. The program defines qv::test::on_hash; the real hash
// runs after it. Include this header in exactly one source file.

#include <dlfcn.h>

#include <cstddef>

namespace qv::test {
// Called on the hashing thread before every hash.
void on_hash(const unsigned char* in, unsigned long long in_length);
}  // namespace qv::test

extern "C" int crypto_generichash(unsigned char* out, size_t out_length, const unsigned char* in,
                                  unsigned long long in_length, const unsigned char* key, size_t key_length) {
  using Hash = int (*)(unsigned char*, size_t, const unsigned char*, unsigned long long, const unsigned char*, size_t);
  static const auto next = reinterpret_cast<Hash>(dlsym(RTLD_NEXT, "crypto_generichash"));
  qv::test::on_hash(in, in_length);
  return next(out, out_length, in, in_length, key, key_length);
}
