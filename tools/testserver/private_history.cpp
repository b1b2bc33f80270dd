/*
 * Keeps the latest private lines of each pair of uids and writes them out as one "history"
 * command. add() and answer() both go through pair_of(), so either partner finds the same lines.
 */
#include "tools/testserver/private_history.h"

#include <algorithm>

#include "core/command.h"

namespace qv::testserver {

// The smaller uid goes first: (b, a) and (a, b) both give (a, b).
PrivateHistory::Pair PrivateHistory::pair_of(std::string_view uid_a, std::string_view uid_b) {
  return uid_a < uid_b ? Pair(uid_a, uid_b) : Pair(uid_b, uid_a);
}

void PrivateHistory::add(std::string_view uid_a, std::string_view uid_b, PrivateLine line) {
  std::vector<PrivateLine>& kept = lines_[pair_of(uid_a, uid_b)];
  // Makes room by dropping the oldest line. Lines come one at a time, so the size never gets past
  // the limit.
  if (kept.size() == kPrivateHistoryLimit) kept.erase(kept.begin());
  kept.push_back(std::move(line));
}

std::string PrivateHistory::answer(std::string_view requester_uid, std::string_view partner_uid, size_t limit) const {
  Command history("history");
  history.add_int("scope", 1);
  history.add("partneruid", partner_uid);
  const auto found = lines_.find(pair_of(requester_uid, partner_uid));
  // A pair without lines still gets an answer, the first record alone.
  if (found == lines_.end()) return history.serialize();
  const std::vector<PrivateLine>& kept = found->second;
  // With 80 lines kept and a limit of 30 the loop starts at index 50; a limit of 0 sends no lines.
  const size_t count = std::min({limit, kept.size(), kPrivateHistoryLimit});
  for (auto line = kept.end() - static_cast<std::ptrdiff_t>(count); line != kept.end(); ++line) {
    history.new_record();
    history.add("from", line->from);
    history.add_int("ts", line->ts);
    history.add("msg", line->msg);
  }
  return history.serialize();
}

}  // namespace qv::testserver
