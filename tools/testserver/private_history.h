#pragma once
// The private messages of one run, kept per pair of uids so that a client
// who comes back with a new id still gets its history.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::testserver {

// The most a "history" answer carries and the most kept per pair.
inline constexpr size_t kPrivateHistoryLimit = 100;

struct PrivateLine {
  std::string from;  // the sender's name at the time
  int64_t ts = 0;    // seconds since 1970 UTC
  std::string msg;
};

class PrivateHistory {
 public:
  void add(std::string_view uid_a, std::string_view uid_b, PrivateLine line);
  // "history" for a private tab: the first record names the partner, then
  // the last `limit` lines between the two, oldest first.
  std::string answer(std::string_view requester_uid, std::string_view partner_uid, size_t limit) const;

 private:
  using Pair = std::pair<std::string, std::string>;
  static Pair pair_of(std::string_view uid_a, std::string_view uid_b);

  std::map<Pair, std::vector<PrivateLine>> lines_;
};

}  // namespace qv::testserver
