#pragma once
// What the server tree's QML needs from the tree model beyond its roles:
// the node at an index and the index of a node, for walking rows with the
// keyboard.

#include <QtQml/qqmlregistration.h>

#include <QModelIndex>
#include <QObject>

#include "app/Models/TreeNode.h"
#include "app/Models/TreeNodeModel.h"

namespace Quorvelle::App::Views {

class TreeNodes : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;

  // The node of a tree model's index; none for an invalid index.
  Q_INVOKABLE static Quorvelle::App::Models::TreeNode* nodeAt(const QModelIndex& index);
  // The node's index in the model; invalid when it is not in that tree, so
  // the view finds no row for it.
  Q_INVOKABLE static QModelIndex indexOf(Quorvelle::App::Models::TreeNodeModel* model,
                                         Quorvelle::App::Models::TreeNode* node);
};

}  // namespace Quorvelle::App::Views
