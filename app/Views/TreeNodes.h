#pragma once
// What the server tree's QML needs from the tree model beyond its roles:
// the node at an index, for walking rows with the keyboard.

#include <QtQml/qqmlregistration.h>

#include <QModelIndex>
#include <QObject>

#include "app/Models/TreeNode.h"

namespace Quorvelle::App::Views {

class TreeNodes : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;

  // The node of a tree model's index; none for an invalid index.
  Q_INVOKABLE static Quorvelle::App::Models::TreeNode* nodeAt(const QModelIndex& index);
};

}  // namespace Quorvelle::App::Views
