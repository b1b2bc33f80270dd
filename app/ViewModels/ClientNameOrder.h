#pragma once
// The order of clients in the tree: by name with the collation of the
// user's locale, ignoring case; equal names keep the order they are given
// in. Sort keys are kept per name, so a rebuild of a large tree does not
// collate every name again.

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
  // Collates a name now, as its event arrives, so a flood of renames does
  // not leave every key to the next sort.
  void Prepare(const QString& name) { KeyOf(name); }

 private:
  const QCollatorSortKey& KeyOf(const QString& name);

  QCollator collator_;
  std::unordered_map<QString, QCollatorSortKey> keys_;
};

}  // namespace Quorvelle::App::ViewModels
