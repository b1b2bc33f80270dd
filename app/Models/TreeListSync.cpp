#include "app/Models/TreeListSync.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <vector>

namespace Quorvelle::App::Models {

namespace {

// Which entries of a sequence of distinct numbers make up one longest
// increasing run (patience sorting with back links).
std::vector<bool> LongestIncreasingRun(const std::vector<int>& values) {
  constexpr size_t kNone = static_cast<size_t>(-1);
  std::vector<size_t> tails;  // index into values of the smallest tail of each run length
  std::vector<size_t> previous(values.size(), kNone);
  for (size_t i = 0; i < values.size(); ++i) {
    const auto at = std::lower_bound(tails.begin(), tails.end(), values[i],
                                     [&values](size_t index, int value) { return values[index] < value; });
    if (at != tails.begin()) previous[i] = *(at - 1);
    if (at == tails.end()) {
      tails.push_back(i);
    } else {
      *at = i;
    }
  }
  std::vector<bool> kept(values.size(), false);
  for (size_t i = tails.empty() ? kNone : tails.back(); i != kNone; i = previous[i]) kept[i] = true;
  return kept;
}

// Which rows of the list stay: wanted ones in the longest run already in
// wanted order.
std::vector<bool> StayingRows(const TreeNodeList& list, const QList<QSharedPointer<TreeNode>>& wanted) {
  QHash<const TreeNode*, int> wanted_at;
  wanted_at.reserve(wanted.size());
  for (int i = 0; i < wanted.size(); ++i) wanted_at.insert(wanted[i].get(), i);

  std::vector<int> positions;
  std::vector<int> rows;
  positions.reserve(static_cast<size_t>(list.Count()));
  rows.reserve(static_cast<size_t>(list.Count()));
  for (int i = 0; i < list.Count(); ++i) {
    const auto found = wanted_at.constFind(list.At(i).get());
    if (found == wanted_at.constEnd()) continue;
    positions.push_back(found.value());
    rows.push_back(i);
  }
  std::vector<bool> stays(static_cast<size_t>(list.Count()), false);
  const std::vector<bool> kept = LongestIncreasingRun(positions);
  for (size_t k = 0; k < rows.size(); ++k) stays[static_cast<size_t>(rows[k])] = kept[k];
  return stays;
}

// Runs of rows that leave, plus runs of wanted nodes that arrive.
int RowChanges(const std::vector<bool>& stays, const QList<QSharedPointer<TreeNode>>& wanted,
               const TreeNodeList& list) {
  int changes = 0;
  for (size_t i = 0; i < stays.size(); ++i) changes += !stays[i] && (i == 0 || stays[i - 1]) ? 1 : 0;
  // A wanted node arrives unless it stays; staying nodes are in this list.
  QSet<const TreeNode*> staying;
  for (size_t i = 0; i < stays.size(); ++i) {
    if (stays[i]) staying.insert(list.At(static_cast<int>(i)).get());
  }
  for (int i = 0; i < wanted.size(); ++i) {
    const bool arrives = !staying.contains(wanted[i].get());
    const bool previous_arrives = i > 0 && !staying.contains(wanted[i - 1].get());
    changes += arrives && !previous_arrives ? 1 : 0;
  }
  return changes;
}

// Rows first..last leave, or within the budget when there is one as many
// of the last of them as it allows; false when some are left.
bool RemoveWithinBudget(TreeNodeList& list, int first, int last, int* row_budget) {
  int from = first;
  if (row_budget != nullptr) {
    from = std::max(first, last + 1 - std::max(*row_budget, 0));
    *row_budget = from > last ? 0 : *row_budget - (last + 1 - from);
  }
  if (from <= last) list.RemoveRange(from, last);
  return from == first;
}

// Rows that are not wanted, and wanted ones out of the longest run in
// wanted order, leave in runs of neighbouring rows, from the end; false when
// the budget ran out first.
bool RemoveOutOfPlace(TreeNodeList& list, const std::vector<bool>& stays, int* row_budget) {
  for (int last = list.Count() - 1; last >= 0;) {
    if (stays[static_cast<size_t>(last)]) {
      --last;
      continue;
    }
    int first = last;
    while (first > 0 && !stays[static_cast<size_t>(first - 1)]) --first;
    if (!RemoveWithinBudget(list, first, last, row_budget)) return false;
    last = first - 1;
  }
  return true;
}

// The rows from the first that differs from the wanted order to the last
// leave as one range; the rest stays put. False when the budget ran out
// first.
bool RemoveChangedStretch(TreeNodeList& list, const QList<QSharedPointer<TreeNode>>& wanted, int* row_budget) {
  const int count = list.Count();
  int prefix = 0;
  while (prefix < count && prefix < wanted.size() && list.At(prefix) == wanted[prefix]) ++prefix;
  int suffix = 0;
  while (suffix < count - prefix && suffix < wanted.size() - prefix &&
         list.At(count - 1 - suffix) == wanted[wanted.size() - 1 - suffix]) {
    ++suffix;
  }
  if (prefix > count - suffix - 1) return true;
  return RemoveWithinBudget(list, prefix, count - suffix - 1, row_budget);
}

// What is left is in wanted order; every run of the others goes into its
// place at once (a node still in another list moves out of it), within the
// budget when there is one.
void InsertMissing(TreeNodeList& list, const QList<QSharedPointer<TreeNode>>& wanted, int row_cost, int* row_budget) {
  // The rows in place at the start need no look at their nodes: a long level
  // filling in over several ticks is not walked node by node each time.
  int i = 0;
  while (i < list.Count() && i < wanted.size() && list.At(i) == wanted[i]) ++i;
  while (i < wanted.size()) {
    if (wanted[i]->ContainingList() == &list) {
      ++i;
      continue;
    }
    int end = i + 1;
    while (end < wanted.size() && wanted[end]->ContainingList() != &list) ++end;
    if (row_budget != nullptr) {
      end = std::min(end, i + std::max(*row_budget, 0) / row_cost);
      *row_budget -= (end - i) * row_cost;
      if (end == i) {
        *row_budget = 0;
        return;
      }
    }
    list.InsertRange(i, wanted.mid(i, end - i));
    i = end;
  }
}

bool InWantedOrder(const TreeNodeList& list, const QList<QSharedPointer<TreeNode>>& wanted) {
  return list.Items() == wanted;
}

// Every row is wanted, in wanted order, and the missing ones go in within
// the bound on row changes (a long level filling in over several ticks):
// found without hashing.
bool FewInsertionsMissing(const TreeNodeList& list, const QList<QSharedPointer<TreeNode>>& wanted) {
  int at = 0;
  int runs = 0;
  for (const auto& row : list.Items()) {
    const int run_start = at;
    while (at < wanted.size() && wanted[at] != row) ++at;
    if (at == wanted.size()) return false;
    runs += at > run_start ? 1 : 0;
    ++at;
  }
  runs += at < wanted.size() ? 1 : 0;
  return runs <= kMaxRowChangesPerLevel;
}

}  // namespace

bool SyncTreeLevels(const std::vector<TreeLevel>& levels, int* row_budget) {
  for (const TreeLevel& level : levels) {
    // Most levels of a large tree did not change.
    if (InWantedOrder(*level.list, level.wanted) || FewInsertionsMissing(*level.list, level.wanted)) continue;
    const std::vector<bool> stays = StayingRows(*level.list, level.wanted);
    // A row leaving costs one, whatever its kind: a view makes nothing for
    // it, and each removal walks every row the view holds, so fewer and
    // larger ones cost less.
    const bool removed = RowChanges(stays, level.wanted, *level.list) > kMaxRowChangesPerLevel
                             ? RemoveChangedStretch(*level.list, level.wanted, row_budget)
                             : RemoveOutOfPlace(*level.list, stays, row_budget);
    // Insertions place rows by the wanted order, which the rows still to
    // leave would break: they wait for the next call.
    if (!removed) return false;
  }
  for (const TreeLevel& level : levels) {
    if (row_budget != nullptr && *row_budget <= 0) break;
    InsertMissing(*level.list, level.wanted, level.row_cost, row_budget);
  }
  if (row_budget == nullptr || *row_budget > 0) return true;
  for (const TreeLevel& level : levels) {
    if (!InWantedOrder(*level.list, level.wanted)) return false;
  }
  return true;
}

}  // namespace Quorvelle::App::Models
