#include "app/Views/TreeNodes.h"

#include "app/Models/TreeNodeModel.h"

namespace Quorvelle::App::Views {

Models::TreeNode* TreeNodes::nodeAt(const QModelIndex& index) {
  if (!index.isValid()) return nullptr;
  return qobject_cast<Models::TreeNode*>(index.data(Models::TreeNodeModel::NodeRole).value<QObject*>());
}

}  // namespace Quorvelle::App::Views
