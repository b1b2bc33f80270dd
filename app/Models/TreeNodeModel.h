#pragma once
// The server tree as a Qt item model over a top-level TreeNodeList and each
// node's Children. Changes to the lists become row insertions and removals
// (a reset collapses the view, so only a tick too busy for them resets); a
// change of a node's name becomes dataChanged on its row (views bind to the
// node's other properties themselves; while held, once per level). The
// model holds no references: the lists keep the nodes, and QML only sees
// plain pointers it does not own.

#include <QAbstractItemModel>
#include <QHash>
#include <QList>
#include <QPointer>

#include "app/Models/TreeNode.h"

namespace Quorvelle::App::Models {

class TreeNodeModel : public QAbstractItemModel, private TreeObserver {
  Q_OBJECT

 public:
  enum Role { NodeRole = Qt::UserRole + 1, KindRole, HasRowsRole };

  // The top level must outlive the model.
  explicit TreeNodeModel(TreeNodeList& top_level, QObject* parent = nullptr);
  ~TreeNodeModel() override;

  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  // The server and every channel can hold rows, also while they hold none,
  // so a view keeps them expanded when they empty and shows a first child
  // as an ordinary insertion; a client never holds any.
  bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  // DisplayRole: DisplayName. NodeRole ("node"): the node object. KindRole
  // ("kind"): "server", "channel" or "client". HasRowsRole ("hasRows"):
  // whether the node holds rows now (changes when its first row comes or
  // its last one goes).
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QHash<int, QByteArray> roleNames() const override;

  // The index of a node that is in this tree; invalid otherwise.
  QModelIndex IndexOf(const TreeNode* node) const;

  // Until Release, name changes are gathered; Release tells them as one
  // dataChanged per level, from the first renamed row to the last. A view
  // looks each reported row up by walking its rows, so thousands of
  // renames one by one would freeze it. For the same reason, once the
  // changes told while held would have views walk more than
  // kRowWalksPerHold rows, however many levels they touch, the rest of
  // them is one reset, ended by Release.
  void Hold() { held_ = true; }
  void Release();
  static constexpr qsizetype kRowWalksPerHold = 200000;

 private:
  bool InThisTree(const TreeNode& node) const;
  const TreeNodeList& ListUnder(const QModelIndex& parent) const;
  void ListChanging(TreeNodeList& list, ObservableListBase::Change change, int first, int last) override;
  void OwnerRowsChanged(const TreeNodeList& list);
  void NodeRenamed(TreeNode& node) override;
  // Whether a change is told now; while held, past the walks it allows, it
  // starts the reset instead.
  bool TellsChange();
  // Ends the hold and the reset, when one started.
  void EndHold();

  TreeNodeList& top_level_;
  bool held_ = false;
  QList<QPointer<TreeNode>> renamed_;
  // Rows in the tree, each node with all below it: what a view walks for
  // one change at most.
  qsizetype rows_ = 0;
  // Rows the changes told while held made views walk.
  qsizetype walked_ = 0;
  bool resetting_ = false;
};

}  // namespace Quorvelle::App::Models
