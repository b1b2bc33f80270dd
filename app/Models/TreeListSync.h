#pragma once
// Brings one level of the tree to a wanted order with few row changes, so a
// view keeps its expansion and selection and a rebuild of a large tree stays
// cheap: nodes that are not wanted leave, the longest run already in the
// wanted order stays put, and every other node is inserted (moved) into its
// place.

#include <QList>
#include <QSharedPointer>

#include "app/Models/TreeNode.h"

namespace Quorvelle::App::Models {

void SyncTreeList(TreeNodeList& list, const QList<QSharedPointer<TreeNode>>& wanted);

}  // namespace Quorvelle::App::Models
