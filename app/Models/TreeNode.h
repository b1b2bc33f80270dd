#pragma once
// The common part of every entry of the server tree (server, channel,
// client) and the observable list of nodes that makes a level of the tree.
// A node sits in at most one tree list at a time: putting it into another
// list moves it there. Dictionaries and selections may hold the same node
// through other shared references.

#include <QString>

#include "app/Models/ObservableList.h"
#include "app/Models/ViewModelBase.h"

namespace Quorvelle::App::Models {

class TreeNode;
class TreeNodeList;

// Told of every change anywhere in a tree through its top level: a tree of
// many thousand nodes watched through signal connections would hold several
// connections per node, and make and break them as nodes come and go.
class TreeObserver {
 public:
  virtual void ListChanging(TreeNodeList& list, ObservableListBase::Change change, int first, int last) = 0;
  virtual void NodeRenamed(TreeNode& node) = 0;

 protected:
  ~TreeObserver() = default;
};

// One level of the tree: a node's Children, or the top level of a tree
// (no owner).
class TreeNodeList : public ObservableList<TreeNode> {
 public:
  explicit TreeNodeList(TreeNode* owner = nullptr) : owner_(owner) {}
  ~TreeNodeList() override;

  // The node whose Children this is; nullptr for a top level.
  TreeNode* Owner() const { return owner_; }

  // A top level's observer, told of changes to this list and to every list
  // and node under it; nodes outside a tree tell no one.
  void SetObserver(TreeObserver* observer) { observer_ = observer; }
  // The observer of the top level this list is in, or nullptr.
  TreeObserver* TreeObserverOf() const;

 protected:
  void BeforeInsert(TreeNode& node) override;
  void Attached(TreeNode& node) override;
  void Detached(TreeNode& node) override;
  void Changing(Change change, int first, int last) override;

 private:
  TreeNode* owner_;
  TreeObserver* observer_ = nullptr;
};

class TreeNode : public Quorvelle::App::ViewModels::ViewModelBase {
  Q_OBJECT
  Q_PROPERTY(QString DisplayName READ DisplayName WRITE SetDisplayName NOTIFY DisplayNameChanged)
  Q_PROPERTY(QString ShownName READ ShownName NOTIFY DisplayNameChanged)
  Q_PROPERTY(QObject* Children READ ChildrenObject CONSTANT)
  Q_PROPERTY(bool IsExpanded READ IsExpanded WRITE SetIsExpanded NOTIFY IsExpandedChanged)

 public:
  ~TreeNode() override;

  const QString& DisplayName() const { return display_name_; }
  void SetDisplayName(const QString& value);
  // The name as a view shows it: one bounded line (see DisplayText).
  QString ShownName() const;

  TreeNodeList& Children() { return children_; }
  const TreeNodeList& Children() const { return children_; }

  bool IsExpanded() const { return is_expanded_; }
  void SetIsExpanded(bool value);

  // The list this node is in, or nullptr.
  TreeNodeList* ContainingList() const { return containing_list_; }

 signals:
  void DisplayNameChanged();
  void IsExpandedChanged();

 protected:
  TreeNode() = default;

 private:
  friend class TreeNodeList;
  QObject* ChildrenObject() { return &children_; }

  QString display_name_;
  TreeNodeList children_{this};
  bool is_expanded_ = true;
  TreeNodeList* containing_list_ = nullptr;
};

}  // namespace Quorvelle::App::Models
