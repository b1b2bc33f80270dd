#pragma once
// An ordered list of shared objects that reports every insertion and
// removal as a range, before and after it happens, so item models can turn
// changes into row insertions and removals (never a reset, which collapses a
// tree view). Each list holds a strong reference to its items; an item lives
// as long as any holder keeps one, and stays alive until the "after" signal
// of its removal has been delivered.

#include <QHash>
#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <algorithm>
#include <type_traits>

namespace Quorvelle::App::Models {

class ObservableListBase : public QObject {
  Q_OBJECT

 public:
  enum class Change { kAboutToInsert, kInserted, kAboutToRemove, kRemoved };

  virtual int Count() const = 0;
  // The item as a QObject, for lists of QObjects; nullptr otherwise.
  virtual QObject* ObjectAt(int index) const = 0;

 signals:
  // Rows first..last (inclusive).
  void AboutToInsert(int first, int last);
  void Inserted(int first, int last);
  void AboutToRemove(int first, int last);
  void Removed(int first, int last);

 protected:
  ObservableListBase() = default;
  // Told of each change just before its signal, for a subclass that passes
  // changes on without a connection per list.
  virtual void Changing(Change, int, int) {}
  void Tell(Change change, int first, int last) {
    Changing(change, first, last);
    switch (change) {
      case Change::kAboutToInsert:
        emit AboutToInsert(first, last);
        break;
      case Change::kInserted:
        emit Inserted(first, last);
        break;
      case Change::kAboutToRemove:
        emit AboutToRemove(first, last);
        break;
      case Change::kRemoved:
        emit Removed(first, last);
        break;
    }
  }
};

template <typename T>
class ObservableList : public ObservableListBase {
 public:
  using Item = QSharedPointer<T>;

  int Count() const override { return static_cast<int>(items_.size()); }
  QObject* ObjectAt(int index) const override {
    if constexpr (std::is_base_of_v<QObject, T>) {
      return items_.at(index).get();
    } else {
      return nullptr;
    }
  }
  const Item& At(int index) const { return items_.at(index); }
  const QList<Item>& Items() const { return items_; }
  // Long lists answer from a table made again after each change, so
  // looking up every row of a list that did not change costs linear time.
  int IndexOf(const T* item) const {
    if (Count() <= kScanBelow) {
      for (int i = 0; i < Count(); ++i) {
        if (items_[i].get() == item) return i;
      }
      return -1;
    }
    if (rows_.isEmpty()) {
      rows_.reserve(Count());
      for (int i = 0; i < Count(); ++i) rows_.insert(items_[i].get(), i);
    }
    return rows_.value(item, -1);
  }
  bool Contains(const T* item) const { return IndexOf(item) >= 0; }

  void Append(Item item) { Insert(Count(), std::move(item)); }
  void AppendRange(QList<Item> items) { InsertRange(Count(), std::move(items)); }

  // A null item is ignored; an index past the end appends.
  void Insert(int index, Item item) {
    if (!item) return;
    InsertRange(index, QList<Item>{std::move(item)});
  }

  // The items as one run of rows from index on (null items are left out).
  void InsertRange(int index, QList<Item> items) {
    items.removeAll(Item());
    if (items.isEmpty()) return;
    for (const Item& item : items) BeforeInsert(*item);
    index = std::clamp(index, 0, Count());
    const int last = index + static_cast<int>(items.size()) - 1;
    Tell(Change::kAboutToInsert, index, last);
    items_.insert(index, items.size(), Item());
    std::copy(items.cbegin(), items.cend(), items_.begin() + index);
    rows_.clear();
    for (const Item& item : items) Attached(*item);
    Tell(Change::kInserted, index, last);
  }

  void RemoveAt(int index) { RemoveRange(index, index); }

  // Rows first..last (inclusive) in one removal; a range outside the list is ignored.
  void RemoveRange(int first, int last) {
    if (first < 0 || last >= Count() || first > last) return;
    Tell(Change::kAboutToRemove, first, last);
    // Kept alive until the views have heard of the removal.
    const QList<Item> leaving = items_.mid(first, last - first + 1);
    items_.remove(first, last - first + 1);
    rows_.clear();
    for (const Item& item : leaving) Detached(*item);
    Tell(Change::kRemoved, first, last);
  }

  bool Remove(const T* item) {
    const int index = IndexOf(item);
    if (index < 0) return false;
    RemoveAt(index);
    return true;
  }

  // Every row in one removal.
  void Clear() {
    if (Count() > 0) RemoveRange(0, Count() - 1);
  }

 protected:
  // Called before an item goes in (a tree moves a node out of its old list here).
  virtual void BeforeInsert(T&) {}
  virtual void Attached(T&) {}
  virtual void Detached(T&) {}

 private:
  static constexpr int kScanBelow = 16;

  QList<Item> items_;
  // Row of each item, for IndexOf on long lists; empty until asked for
  // after a change.
  mutable QHash<const T*, int> rows_;
};

}  // namespace Quorvelle::App::Models
