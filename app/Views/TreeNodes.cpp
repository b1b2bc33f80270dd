#include "app/Views/TreeNodes.h"

#include <QJSEngine>

#include "app/Models/TreeNodeModel.h"

namespace Quorvelle::App::Views {

Models::TreeNode* TreeNodes::nodeAt(const QModelIndex& index) {
  if (!index.isValid()) return nullptr;
  auto* node = qobject_cast<Models::TreeNode*>(index.data(Models::TreeNodeModel::NodeRole).value<QObject*>());
  // A parentless object handed out by an invokable becomes the script
  // engine's to delete; the view model's shared pointers own the nodes.
  if (node) QJSEngine::setObjectOwnership(node, QJSEngine::CppOwnership);
  return node;
}

QModelIndex TreeNodes::indexOf(Models::TreeNodeModel* model, Models::TreeNode* node) {
  return model ? model->IndexOf(node) : QModelIndex();
}

}  // namespace Quorvelle::App::Views
