/*
 * Translates the change calls of the top level's observer into Qt's row signals, using indexes
 * that carry plain node pointers and finding parents through each node's containing list. A
 * running count of rows prices every change told during a hold. Once the price passes the limit, a
 * model reset opens and later changes go untold until Release closes it. Release also sends the
 * gathered renames, so each Hold needs one.
 */
#include "app/Models/TreeNodeModel.h"

#include <algorithm>
#include <utility>

#include "app/Models/ChannelNode.h"
#include "app/Models/ClientNode.h"
#include "app/Models/ServerNode.h"

namespace Quorvelle::App::Models {

namespace {

// Counts the given rows with everything below them: a channel with two clients counts 3. An empty
// list is passed as 0 to -1 and counts 0.
qsizetype RowsOf(const TreeNodeList& list, int first, int last) {
  qsizetype rows = 0;
  for (int i = first; i <= last; ++i) {
    const TreeNodeList& children = list.At(i)->Children();
    rows += 1 + RowsOf(children, 0, children.Count() - 1);
  }
  return rows;
}

}  // namespace

TreeNodeModel::TreeNodeModel(TreeNodeList& top_level, QObject* parent)
    : QAbstractItemModel(parent), top_level_(top_level), rows_(RowsOf(top_level, 0, top_level.Count() - 1)) {
  // A list has room for one observer, so a top level serves one model at a time.
  top_level_.SetObserver(this);
}

// The top level outlives the model, and its next change would otherwise call a destroyed observer.
TreeNodeModel::~TreeNodeModel() { top_level_.SetObserver(nullptr); }

const TreeNodeList& TreeNodeModel::ListUnder(const QModelIndex& parent) const {
  if (!parent.isValid()) return top_level_;
  return static_cast<const TreeNode*>(parent.internalPointer())->Children();
}

QModelIndex TreeNodeModel::index(int row, int column, const QModelIndex& parent) const {
  if (column != 0 || row < 0 || (parent.isValid() && parent.column() != 0)) return QModelIndex();
  const TreeNodeList& list = ListUnder(parent);
  if (row >= list.Count()) return QModelIndex();
  return createIndex(row, 0, list.At(row).get());
}

// A null node gives the invalid index, which Qt reads as the root. Callers rely on this when they
// pass the owner of the top level, which is null.
QModelIndex TreeNodeModel::IndexOf(const TreeNode* node) const {
  if (node == nullptr || !InThisTree(*node)) return QModelIndex();
  // InThisTree has already ruled out a node without a containing list, so the pointer needs no
  // test here.
  const int row = node->ContainingList()->IndexOf(node);
  return createIndex(row, 0, const_cast<TreeNode*>(node));
}

bool TreeNodeModel::InThisTree(const TreeNode& node) const {
  // A node held elsewhere may sit in the Children of a node that has left
  // the tree: only a chain of lists that ends at the top level counts.
  const TreeNodeList* list = node.ContainingList();
  while (list != nullptr && list->Owner() != nullptr) list = list->Owner()->ContainingList();
  return list == &top_level_;
}

QModelIndex TreeNodeModel::parent(const QModelIndex& child) const {
  if (!child.isValid()) return QModelIndex();
  const auto* node = static_cast<const TreeNode*>(child.internalPointer());
  const TreeNodeList* list = node->ContainingList();
  if (list == nullptr || list->Owner() == nullptr) return QModelIndex();
  return IndexOf(list->Owner());
}

int TreeNodeModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid() && parent.column() != 0) return 0;
  return ListUnder(parent).Count();
}

int TreeNodeModel::columnCount(const QModelIndex&) const { return 1; }

namespace {

bool CanHoldRows(const TreeNode& node) { return qobject_cast<const ClientNode*>(&node) == nullptr; }

}  // namespace

bool TreeNodeModel::hasChildren(const QModelIndex& parent) const {
  if (!parent.isValid()) return top_level_.Count() > 0;
  if (parent.column() != 0) return false;
  return CanHoldRows(*static_cast<const TreeNode*>(parent.internalPointer()));
}

Qt::ItemFlags TreeNodeModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags flags = QAbstractItemModel::flags(index);
  if (index.isValid() && !hasChildren(index)) flags |= Qt::ItemNeverHasChildren;
  return flags;
}

QVariant TreeNodeModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return QVariant();
  auto* node = static_cast<TreeNode*>(index.internalPointer());
  switch (role) {
    case Qt::DisplayRole:
      return node->DisplayName();
    case NodeRole:
      return QVariant::fromValue(static_cast<QObject*>(node));
    case HasRowsRole:
      return node->Children().Count() > 0;
    case KindRole:
      if (qobject_cast<ServerNode*>(node)) return QStringLiteral("server");
      if (qobject_cast<ChannelNode*>(node)) return QStringLiteral("channel");
      if (qobject_cast<ClientNode*>(node)) return QStringLiteral("client");
      return QVariant();
    default:
      return QVariant();
  }
}

QHash<int, QByteArray> TreeNodeModel::roleNames() const {
  QHash<int, QByteArray> names = QAbstractItemModel::roleNames();
  names.insert(NodeRole, "node");
  names.insert(KindRole, "kind");
  names.insert(HasRowsRole, "hasRows");
  return names;
}

// More than a query: it adds the change to the rows walked and may open the reset. Call it once
// per change, while the model's rows still match what views were told.
bool TreeNodeModel::TellsChange() {
  if (resetting_) return false;
  if (!held_) return true;
  // The first change is always told row by row: a reset costs a view more
  // than one walk.
  if (walked_ > 0 && walked_ + rows_ > kRowWalksPerHold) {
    // In a tree of 60000 rows, three changes bring the walked rows to 180000; a fourth would make
    // 240000, above the limit of 200000, and opens the reset.
    beginResetModel();
    resetting_ = true;
    return false;
  }
  walked_ += rows_;
  return true;
}

// An insertion or removal is told whole or not at all: the reset starts
// only between two changes.
void TreeNodeModel::ListChanging(TreeNodeList& list, ObservableListBase::Change change, int first, int last) {
  switch (change) {
    case ObservableListBase::Change::kAboutToInsert:
      if (TellsChange()) beginInsertRows(IndexOf(list.Owner()), first, last);
      break;
    case ObservableListBase::Change::kInserted:
      // Counted even during a reset, so that the next hold starts from the right total. The new
      // rows can be counted only now that they are in the list.
      rows_ += RowsOf(list, first, last);
      // The reset flag must not change between the two halves of a change, or an end call would
      // lack its begin. Release therefore may not run between them.
      if (resetting_) break;
      endInsertRows();
      // The list was empty before if it now holds just the new rows: rows 0 to 2 arriving in a
      // list that then counts 3.
      if (list.Count() == last - first + 1) OwnerRowsChanged(list);
      break;
    case ObservableListBase::Change::kAboutToRemove:
      // The leaving rows and their subtrees must be counted while they are still in the list.
      rows_ -= RowsOf(list, first, last);
      if (TellsChange()) beginRemoveRows(IndexOf(list.Owner()), first, last);
      break;
    case ObservableListBase::Change::kRemoved:
      if (resetting_) break;
      endRemoveRows();
      if (list.Count() == 0) OwnerRowsChanged(list);
      break;
  }
}

void TreeNodeModel::OwnerRowsChanged(const TreeNodeList& list) {
  if (list.Owner() == nullptr) return;
  const QModelIndex owner = IndexOf(list.Owner());
  // Runs after the row change has been ended, so the reset that this may open never nests inside
  // an insertion or removal.
  if (owner.isValid() && TellsChange()) emit dataChanged(owner, owner, {HasRowsRole});
}

// Only the name is data of a role; views bind to the node for the rest,
// and a storm of status changes must not make each view look its row up.
void TreeNodeModel::NodeRenamed(TreeNode& node) {
  if (resetting_) return;
  if (held_) {
    // Held as a QPointer, which turns null if the node is destroyed before Release. A node renamed
    // twice is listed twice, which the spans absorb.
    renamed_.append(&node);
    return;
  }
  const QModelIndex at = IndexOf(&node);
  if (at.isValid()) emit dataChanged(at, at, {Qt::DisplayRole});
}

void TreeNodeModel::Release() {
  if (resetting_) {
    // The reset tells every name as it is now.
    renamed_.clear();
    EndHold();
    return;
  }
  // Rows as they are now: the tick may have moved or dropped renamed nodes.
  QHash<const TreeNodeList*, std::pair<int, int>> spans;
  for (const auto& held : std::as_const(renamed_)) {
    const TreeNode* node = held.data();
    const TreeNodeList* list = node != nullptr ? node->ContainingList() : nullptr;
    if (list == nullptr || !InThisTree(*node)) continue;
    const int row = list->IndexOf(node);
    auto span = spans.find(list);
    if (span == spans.end()) {
      spans.insert(list, {row, row});
    } else {
      // Renames at rows 2, 9 and 5 of one list give the span 2 to 9; the unchanged rows between
      // are reported too.
      span->first = std::min(span->first, row);
      span->second = std::max(span->second, row);
    }
  }
  renamed_.clear();
  for (auto span = spans.cbegin(); span != spans.cend(); ++span) {
    // If this opens the reset, the remaining spans need no signal: EndHold closes it and views
    // read every name again.
    if (!TellsChange()) break;
    const QModelIndex parent = IndexOf(span.key()->Owner());
    emit dataChanged(index(span->first, 0, parent), index(span->second, 0, parent), {Qt::DisplayRole});
  }
  EndHold();
}

void TreeNodeModel::EndHold() {
  held_ = false;
  walked_ = 0;
  if (!resetting_) return;
  // Cleared before the reset ends, so that a change made by a slot reacting to it is told as an
  // ordinary one instead of being dropped.
  resetting_ = false;
  endResetModel();
}

}  // namespace Quorvelle::App::Models
