#include "app/ViewModels/ClientNameOrder.h"

#include <QLocale>
#include <algorithm>
#include <utility>
#include <vector>

namespace Quorvelle::App::ViewModels {

ClientNameOrder::ClientNameOrder() : collator_(QLocale()) { collator_.setCaseSensitivity(Qt::CaseInsensitive); }

const QCollatorSortKey& ClientNameOrder::KeyOf(const Models::ClientNode& client, const QString& name) {
  auto found = keys_.find(&client);
  if (found != keys_.end() && found->second.name == name) return found->second.key;
  // Folded first: the sort key of the "C" locale ignores the collator's case setting.
  NamedKey made{name, collator_.sortKey(name.toCaseFolded())};
  if (found == keys_.end()) return keys_.emplace(&client, std::move(made)).first->second.key;
  found->second = std::move(made);
  return found->second.key;
}

QList<QSharedPointer<Models::ClientNode>> ClientNameOrder::Sorted(
    const QList<QSharedPointer<Models::ClientNode>>& clients) {
  return Sorted(clients, [](const Models::ClientNode& client) { return client.DisplayName(); });
}

QList<QSharedPointer<Models::ClientNode>> ClientNameOrder::Sorted(
    const QList<QSharedPointer<Models::ClientNode>>& clients,
    const std::function<QString(const Models::ClientNode&)>& name_of) {
  // Keys of clients that went without a word (a user list cut short) go
  // once the cache outgrows the clients.
  if (keys_.size() > 2 * static_cast<size_t>(clients.size()) + 64) {
    std::unordered_map<const Models::ClientNode*, NamedKey> in_use;
    for (const auto& client : clients) {
      if (auto found = keys_.find(client.get()); found != keys_.end()) in_use.emplace(client.get(), std::move(found->second));
    }
    keys_ = std::move(in_use);
  }
  // The cache's nodes stay put as it grows, so the keys can be pointed at.
  std::vector<std::pair<const QCollatorSortKey*, qsizetype>> order;
  order.reserve(static_cast<size_t>(clients.size()));
  for (qsizetype i = 0; i < clients.size(); ++i) order.emplace_back(&KeyOf(*clients[i], name_of(*clients[i])), i);
  std::stable_sort(order.begin(), order.end(),
                   [](const auto& a, const auto& b) { return a.first->compare(*b.first) < 0; });
  QList<QSharedPointer<Models::ClientNode>> sorted;
  sorted.reserve(clients.size());
  for (const auto& entry : order) sorted.append(clients[entry.second]);
  return sorted;
}

}  // namespace Quorvelle::App::ViewModels
