/*
 * Puts each datagram through up to three seeded draws, for loss, duplication and holding back,
 * before the callback gets it. Until arm() is called everything passes untouched and no draw is
 * used up.
 */
#include "tools/testserver/link_faults.h"

#include <utility>

namespace qv::testserver {

LinkFaultInjector::LinkFaultInjector(const LinkFaults& faults, uint64_t stream, Deliver deliver)
    : faults_(faults), random_(faults.seed * 0x9E3779B97F4A7C15ull + stream), deliver_(std::move(deliver)) {}

bool LinkFaultInjector::chance(double probability) {
  return std::uniform_real_distribution<double>(0.0, 1.0)(random_) < probability;
}

void LinkFaultInjector::pass(const Bytes& datagram) {
  if (!armed_ || !faults_.any()) {
    deliver_(datagram);
    return;
  }
  if (chance(faults_.loss)) return;
  const bool twice = chance(faults_.duplication);
  // One datagram is held at most: with A held, B goes out first and flush() then sends A.
  if (!held_ && chance(faults_.reordering)) {
    held_ = datagram;
    if (twice) deliver_(datagram);
    return;
  }
  deliver_(datagram);
  if (twice) deliver_(datagram);
  flush();
}

void LinkFaultInjector::flush() {
  if (!held_) return;
  Bytes held = std::move(*held_);
  // Emptied before the delivery, so a callback that calls back in does not send it twice.
  held_.reset();
  deliver_(held);
}

}  // namespace qv::testserver
