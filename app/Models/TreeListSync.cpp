#include "app/Models/TreeListSync.h"

#include <QHash>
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

// Nodes that are not wanted, and wanted ones out of the longest run in
// wanted order, leave in runs of neighbouring rows, from the end.
void RemoveOutOfPlace(TreeNodeList& list, const QList<QSharedPointer<TreeNode>>& wanted) {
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

  for (int last = list.Count() - 1; last >= 0;) {
    if (stays[static_cast<size_t>(last)]) {
      --last;
      continue;
    }
    int first = last;
    while (first > 0 && !stays[static_cast<size_t>(first - 1)]) --first;
    list.RemoveRange(first, last);
    last = first - 1;
  }
}

// What is left is in wanted order; every run of the others goes into its
// place at once (a node still in another list moves out of it).
void InsertMissing(TreeNodeList& list, const QList<QSharedPointer<TreeNode>>& wanted) {
  for (int i = 0; i < wanted.size();) {
    if (wanted[i]->ContainingList() == &list) {
      ++i;
      continue;
    }
    int end = i + 1;
    while (end < wanted.size() && wanted[end]->ContainingList() != &list) ++end;
    list.InsertRange(i, wanted.mid(i, end - i));
    i = end;
  }
}

}  // namespace

void SyncTreeLevels(const std::vector<TreeLevel>& levels) {
  for (const TreeLevel& level : levels) RemoveOutOfPlace(*level.list, level.wanted);
  for (const TreeLevel& level : levels) InsertMissing(*level.list, level.wanted);
}

}  // namespace Quorvelle::App::Models
