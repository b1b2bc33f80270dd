#pragma once
// What the datagram fuzz targets share: the fixed session keys their sealed
// seeds in corpus/packet/ and corpus/transport/ were made with, and the check
// that turns a broken promise into a crash the fuzzer reports.

#include <cstdint>
#include <cstdlib>

#include "core/crypto.h"

namespace qv::fuzz {

inline void check(bool condition) {
  if (!condition) std::abort();
}

// Both ends of one connection: what the client seals the server opens.
struct ConnectionKeys {
  SessionKeys client;
  SessionKeys server;
};

// Made once per process, after libsodium is initialised as the client does.
inline const ConnectionKeys& connection_keys() {
  static const ConnectionKeys keys = [] {
    check(crypto_init());
    ConnectionKeys made;
    for (uint8_t i = 0; i < 32; ++i) {
      made.client.receive_key.push_back(static_cast<uint8_t>(i + 1));
      made.client.send_key.push_back(static_cast<uint8_t>(0x80 + i));
    }
    made.server = SessionKeys{made.client.send_key, made.client.receive_key};
    return made;
  }();
  return keys;
}

}  // namespace qv::fuzz
