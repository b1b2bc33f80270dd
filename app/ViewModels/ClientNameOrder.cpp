#include "app/ViewModels/ClientNameOrder.h"

#include <QLocale>
#include <algorithm>
#include <utility>
#include <vector>

namespace Quorvelle::App::ViewModels {

ClientNameOrder::ClientNameOrder() : collator_(QLocale()) { collator_.setCaseSensitivity(Qt::CaseInsensitive); }

const QCollatorSortKey& ClientNameOrder::KeyOf(const QString& name) {
  auto found = keys_.find(name);
  // Folded first: the sort key of the "C" locale ignores the collator's case setting.
  if (found == keys_.end()) found = keys_.emplace(name, collator_.sortKey(name.toCaseFolded())).first;
  return found->second;
}

QList<QSharedPointer<Models::ClientNode>> ClientNameOrder::Sorted(
    const QList<QSharedPointer<Models::ClientNode>>& clients) {
  return Sorted(clients, [](const Models::ClientNode& client) { return client.DisplayName(); });
}

QList<QSharedPointer<Models::ClientNode>> ClientNameOrder::Sorted(
    const QList<QSharedPointer<Models::ClientNode>>& clients,
    const std::function<QString(const Models::ClientNode&)>& name_of) {
  // Names that left stay cached until the cache outgrows the clients; the
  // keys of the names still in use are kept, not collated again.
  if (keys_.size() > 2 * static_cast<size_t>(clients.size()) + 64) {
    std::unordered_map<QString, QCollatorSortKey> in_use;
    for (const auto& client : clients) {
      const QString name = name_of(*client);
      if (auto found = keys_.find(name); found != keys_.end()) in_use.emplace(name, std::move(found->second));
    }
    keys_ = std::move(in_use);
  }
  // The cache's nodes stay put as it grows, so the keys can be pointed at.
  std::vector<std::pair<const QCollatorSortKey*, qsizetype>> order;
  order.reserve(static_cast<size_t>(clients.size()));
  for (qsizetype i = 0; i < clients.size(); ++i) order.emplace_back(&KeyOf(name_of(*clients[i])), i);
  std::stable_sort(order.begin(), order.end(),
                   [](const auto& a, const auto& b) { return a.first->compare(*b.first) < 0; });
  QList<QSharedPointer<Models::ClientNode>> sorted;
  sorted.reserve(clients.size());
  for (const auto& entry : order) sorted.append(clients[entry.second]);
  return sorted;
}

}  // namespace Quorvelle::App::ViewModels
