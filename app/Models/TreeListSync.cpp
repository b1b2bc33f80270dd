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

}  // namespace

void SyncTreeList(TreeNodeList& list, const QList<QSharedPointer<TreeNode>>& wanted) {
  QHash<const TreeNode*, int> wanted_at;
  wanted_at.reserve(wanted.size());
  for (int i = 0; i < wanted.size(); ++i) wanted_at.insert(wanted[i].get(), i);

  // Nodes that are not wanted here leave, from the end so indexes hold.
  for (int i = list.Count() - 1; i >= 0; --i) {
    if (!wanted_at.contains(list.At(i).get())) list.RemoveAt(i);
  }

  // Of the nodes that stay, the longest run in wanted order keeps its rows.
  std::vector<int> positions;
  positions.reserve(static_cast<size_t>(list.Count()));
  for (const auto& node : list.Items()) positions.push_back(wanted_at.value(node.get()));
  const std::vector<bool> kept = LongestIncreasingRun(positions);
  for (int i = list.Count() - 1; i >= 0; --i) {
    if (!kept[static_cast<size_t>(i)]) list.RemoveAt(i);
  }

  // What is left is in wanted order; everything else goes into its place
  // (a node in another list moves out of it).
  for (int i = 0; i < wanted.size(); ++i) {
    if (i < list.Count() && list.At(i) == wanted[i]) continue;
    list.Insert(i, wanted[i]);
  }
}

}  // namespace Quorvelle::App::Models
