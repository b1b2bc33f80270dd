#pragma once
// Brings levels of the tree to a wanted order with few row changes, so a
// view keeps its expansion and selection and a rebuild of a large tree stays
// cheap: nodes that are not wanted leave, the longest run already in the
// wanted order stays put, and every other node is inserted (moved) into its
// place. Neighbouring rows leave and arrive together, as one range, and
// every level lets go of its leaving nodes before any level takes nodes in,
// so a node moving between levels is one removal and one insertion.

#include <QList>
#include <QSharedPointer>
#include <vector>

#include "app/Models/TreeNode.h"

namespace Quorvelle::App::Models {

struct TreeLevel {
  TreeNodeList* list;
  QList<QSharedPointer<TreeNode>> wanted;
  // What one inserted row takes of a row budget (a removed one takes one).
  int row_cost = 1;
};

// Row changes one level makes run by run; a level whose changes would take
// more (a flood of moves scattered over a crowded channel) replaces the
// stretch from its first to its last change in one removal and one
// insertion instead: every row change costs a view a walk over all its rows.
inline constexpr int kMaxRowChangesPerLevel = 8;

// A node is wanted in at most one level. row_budget, when given, bounds the
// rows removed and inserted and is lowered by those; false when it ran out
// before every level was in its wanted order. Rows leave before any go in:
// while some are still to leave, none is inserted.
bool SyncTreeLevels(const std::vector<TreeLevel>& levels, int* row_budget = nullptr);

}  // namespace Quorvelle::App::Models
