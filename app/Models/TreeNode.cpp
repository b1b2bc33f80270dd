#include "app/Models/TreeNode.h"

#include "app/Models/DisplayText.h"

namespace Quorvelle::App::Models {

TreeNodeList::~TreeNodeList() {
  // Nodes that outlive this list (held elsewhere) must not point back at it.
  for (const auto& node : Items()) node->containing_list_ = nullptr;
}

void TreeNodeList::BeforeInsert(TreeNode& node) {
  if (node.containing_list_ != nullptr) node.containing_list_->Remove(&node);
}

void TreeNodeList::Attached(TreeNode& node) { node.containing_list_ = this; }

void TreeNodeList::Detached(TreeNode& node) { node.containing_list_ = nullptr; }

TreeNode::~TreeNode() = default;

void TreeNode::SetDisplayName(const QString& value) { SetField(display_name_, value, "DisplayName"); }

QString TreeNode::ShownName() const { return DisplayText::Name(display_name_); }

void TreeNode::SetIsExpanded(bool value) { SetField(is_expanded_, value, "IsExpanded"); }

}  // namespace Quorvelle::App::Models
