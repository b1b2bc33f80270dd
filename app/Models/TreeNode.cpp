#include "app/Models/TreeNode.h"

#include "app/Models/DisplayText.h"

namespace Quorvelle::App::Models {

TreeNodeList::~TreeNodeList() {
  // Nodes that outlive this list (held elsewhere) must not point back at it.
  for (const auto& node : Items()) node->containing_list_ = nullptr;
}

// InsertRange calls this before it clamps the index, so a move within one list counts rows without
// the node: A moved to 2 in A, B, C gives B, C, A. The caller's strong reference keeps the node
// alive meanwhile.
void TreeNodeList::BeforeInsert(TreeNode& node) {
  if (node.containing_list_ != nullptr) node.containing_list_->Remove(&node);
}

void TreeNodeList::Attached(TreeNode& node) { node.containing_list_ = this; }

void TreeNodeList::Detached(TreeNode& node) { node.containing_list_ = nullptr; }

// Climbs from list to owner to the owner's list, one step per level. An owner that sits in no list
// breaks the chain, so a detached subtree reports to no one.
TreeObserver* TreeNodeList::TreeObserverOf() const {
  const TreeNodeList* list = this;
  while (list->owner_ != nullptr) {
    list = list->owner_->containing_list_;
    if (list == nullptr) return nullptr;
  }
  return list->observer_;
}

void TreeNodeList::Changing(Change change, int first, int last) {
  if (TreeObserver* observer = TreeObserverOf()) observer->ListChanging(*this, change, first, last);
}

TreeNode::~TreeNode() = default;

void TreeNode::SetDisplayName(const QString& value) {
  if (!SetField(display_name_, value, "DisplayName") || containing_list_ == nullptr) return;
  if (TreeObserver* observer = containing_list_->TreeObserverOf()) observer->NodeRenamed(*this);
}

QString TreeNode::ShownName() const { return DisplayText::Name(display_name_); }

void TreeNode::SetIsExpanded(bool value) { SetField(is_expanded_, value, "IsExpanded"); }

}  // namespace Quorvelle::App::Models
