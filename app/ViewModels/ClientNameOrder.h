#pragma once
// The order of clients in the tree: by name with the collation of the
// user's locale, ignoring case; equal names keep the order they are given
// in. Each client's sort key is kept with the name it was made from, so a
// rebuild of a large tree does not collate every name again, and a flood of
// renames replaces keys rather than piling them up.

#include <QCollator>
#include <QCollatorSortKey>
#include <QList>
#include <QSharedPointer>
#include <QString>
#include <functional>
#include <unordered_map>

#include "app/Models/ClientNode.h"

namespace Quorvelle::App::ViewModels {

class ClientNameOrder {
 public:
  ClientNameOrder();

  QList<QSharedPointer<Models::ClientNode>> Sorted(const QList<QSharedPointer<Models::ClientNode>>& clients);
  // Sorted by the names name_of gives instead of their own.
  QList<QSharedPointer<Models::ClientNode>> Sorted(const QList<QSharedPointer<Models::ClientNode>>& clients,
                                                   const std::function<QString(const Models::ClientNode&)>& name_of);
  // Collates the client's name now, as its event arrives, so a flood of
  // renames does not leave every key to the next sort.
  void Prepare(const Models::ClientNode& client) { KeyOf(client, client.DisplayName()); }
  // The client left: its key goes with it.
  void Forget(const Models::ClientNode& client) { keys_.erase(&client); }
  void Clear() { keys_.clear(); }
  // How many keys are kept: one at most per client still known.
  size_t KeysKept() const { return keys_.size(); }

 private:
  struct NamedKey {
    QString name;
    QCollatorSortKey key;
  };
  // The key of the client under that name, kept as the client's key.
  const QCollatorSortKey& KeyOf(const Models::ClientNode& client, const QString& name);

  QCollator collator_;
  std::unordered_map<const Models::ClientNode*, NamedKey> keys_;
};

}  // namespace Quorvelle::App::ViewModels
