#pragma once
// Seeded loss, duplication and reordering of datagrams on one direction of
// one link. A reordered datagram is held back and goes out after the next one
// (or at the next flush), so nothing is lost by reordering alone.

#include <cstdint>
#include <functional>
#include <optional>
#include <random>

#include "core/crypto.h"
#include "tools/testserver/server_options.h"

namespace qv::testserver {

class LinkFaultInjector {
 public:
  using Deliver = std::function<void(const Bytes& datagram)>;

  LinkFaultInjector(const LinkFaults& faults, uint64_t stream, Deliver deliver);

  // Faults apply only once armed.
  void arm() { armed_ = true; }
  bool armed() const { return armed_; }

  void pass(const Bytes& datagram);
  // Sends a held datagram, if any.
  void flush();

 private:
  bool chance(double probability);

  LinkFaults faults_;
  std::mt19937_64 random_;
  Deliver deliver_;
  std::optional<Bytes> held_;
  bool armed_ = false;
};

}  // namespace qv::testserver
