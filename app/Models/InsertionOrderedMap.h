#pragma once
// A dictionary of shared nodes that remembers the order its keys were first
// added in: "/join" takes the first channel of a name in that order, and the
// tree's stable client sort keeps it for equal names.

#include <QHash>
#include <QList>
#include <QSet>
#include <QSharedPointer>
#include <algorithm>
#include <utility>
#include <vector>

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

  // Every node in the order of the keys, as a pointer to Base, sorted
  // without reading the nodes: the nodes of a large map lie all over memory.
  template <typename Base = Node>
  QList<QSharedPointer<Base>> ValuesByKey() const {
    std::vector<std::pair<Key, const Item*>> entries;
    entries.reserve(static_cast<size_t>(index_.size()));
    for (auto entry = index_.cbegin(); entry != index_.cend(); ++entry)
      entries.emplace_back(entry.key(), &entry.value());
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<QSharedPointer<Base>> sorted;
    sorted.reserve(static_cast<qsizetype>(entries.size()));
    for (const auto& entry : entries) sorted.append(*entry.second);
    return sorted;
  }

  // The superset's keys that this map lacks follow this map's own, in the
  // superset's order. Every key of this map must be in the superset with
  // the same node (a list that named them all again): the superset's index
  // is taken whole and its nodes are moved, not hashed or read one by one.
  void ExtendFrom(InsertionOrderedMap&& superset) {
    QSet<const Node*> mine;
    mine.reserve(order_.size());
    for (const Item& node : std::as_const(order_)) mine.insert(node.get());
    order_.reserve(superset.order_.size());
    for (Item& node : superset.order_) {
      if (!mine.contains(node.get())) order_.append(std::move(node));
    }
    index_ = std::move(superset.index_);
    superset.Clear();
  }

  // The keys of this map that the other lacks, in no particular order.
  QList<Key> KeysMissingFrom(const InsertionOrderedMap& other) const {
    QList<Key> missing;
    for (auto entry = index_.cbegin(); entry != index_.cend(); ++entry) {
      if (!other.Contains(entry.key())) missing.append(entry.key());
    }
    return missing;
  }

 private:
  QHash<Key, Item> index_;
  QList<Item> order_;
};

}  // namespace Quorvelle::App::Models
