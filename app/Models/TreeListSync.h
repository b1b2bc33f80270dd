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
};

// A node is wanted in at most one level.
void SyncTreeLevels(const std::vector<TreeLevel>& levels);

}  // namespace Quorvelle::App::Models
