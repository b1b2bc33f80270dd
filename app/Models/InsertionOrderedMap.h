#pragma once
// A dictionary of shared nodes that remembers the order its keys were first
// added in: "/join" takes the first channel of a name in that order, and the
// tree's stable client sort keeps it for equal names.

#include <QHash>
#include <QList>
#include <QSharedPointer>

namespace Quorvelle::App::Models {

template <typename Key, typename Node>
class InsertionOrderedMap {
 public:
  using Item = QSharedPointer<Node>;

  int Count() const { return static_cast<int>(order_.size()); }
  bool IsEmpty() const { return order_.isEmpty(); }

  // The node under the key, or null.
  Item Find(const Key& key) const { return index_.value(key); }
  bool Contains(const Key& key) const { return index_.contains(key); }

  // A new key goes to the end; an existing one keeps its place and gets the node.
  void Insert(const Key& key, Item node) {
    auto found = index_.find(key);
    if (found != index_.end()) {
      order_[order_.indexOf(found.value())] = node;
      found.value() = std::move(node);
      return;
    }
    order_.append(node);
    index_.insert(key, std::move(node));
  }

  // The node that was under the key, or null.
  Item Take(const Key& key) {
    Item node = index_.take(key);
    if (node) order_.removeOne(node);
    return node;
  }

  void Clear() {
    index_.clear();
    order_.clear();
  }

  // Every node in the order its key was added.
  const QList<Item>& Values() const { return order_; }

 private:
  QHash<Key, Item> index_;
  QList<Item> order_;
};

}  // namespace Quorvelle::App::Models
