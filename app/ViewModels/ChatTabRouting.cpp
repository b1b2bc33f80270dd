/*
 * Keeps two lists of chat tabs: the real one, which every lookup and count reads, and the one the
 * strip's model shows. Outside a hold, adding or removing a tab brings the shown list into line at
 * once. During a hold only the real list changes, and the two are brought together afterwards by
 * comparing them, so no record of the single changes is needed.
 */
#include "app/ViewModels/ChatTabRouting.h"

namespace Quorvelle::App::ViewModels {

// The model is built on the shown list, which must therefore be declared before it.
ChatTabRouting::ChatTabRouting()
    : server_tab_(QSharedPointer<ChatTab>::create(ChatTab::kServer)), model_(shown_, QByteArrayLiteral("HeaderText")) {
  server_tab_->SetTitle(QStringLiteral("Server"));
  tabs_.Append(server_tab_);
  ShowArrivals();
}

QSharedPointer<ChatTabRouting::ChatTab> ChatTabRouting::Holder(const ChatTab* tab) const {
  const int index = tabs_.IndexOf(tab);
  return index >= 0 ? tabs_.At(index) : nullptr;
}

void ChatTabRouting::Add(const QSharedPointer<ChatTab>& tab) {
  // Hold on the routing reached only the tabs listed then, so a later one is held here.
  if (held_) tab->Hold();
  tabs_.Append(tab);
  if (!held_) ShowArrivals();
}

void ChatTabRouting::RemoveAllButServer() {
  // Going backwards, a removal shifts only rows already visited.
  for (int i = tabs_.Count() - 1; i >= 0; --i) {
    if (tabs_.At(i) == server_tab_) continue;
    const QSharedPointer<ChatTab> removed = tabs_.At(i);
    tabs_.RemoveAt(i);
    LetGo(*removed);
  }
  if (!held_) ShowDepartures();
}

void ChatTabRouting::LetGo(ChatTab& removed) const {
  // The release at the end of the tick reaches listed tabs only.
  if (held_) removed.Release();
}

QSharedPointer<ChatTabRouting::ChatTab> ChatTabRouting::RemoveChannelTab(uint64_t channel_id) {
  for (int i = 0; i < tabs_.Count(); ++i) {
    const auto& tab = tabs_.At(i);
    if (tab == server_tab_ || tab->Kind() != ChatTab::kChannel || tab->ChannelId != channel_id) continue;
    // This copy keeps the tab alive for LetGo and the caller once the list has dropped its own
    // holder.
    const QSharedPointer<ChatTab> removed = tab;
    tabs_.RemoveAt(i);
    LetGo(*removed);
    if (!held_) ShowDepartures();
    return removed;
  }
  return nullptr;
}

QSharedPointer<ChatTabRouting::ChatTab> ChatTabRouting::ChannelTab(uint64_t channel_id) const {
  for (const auto& tab : tabs_.Items()) {
    if (tab->Kind() == ChatTab::kChannel && tab->ChannelId == channel_id) return tab;
  }
  return nullptr;
}

QSharedPointer<ChatTabRouting::ChatTab> ChatTabRouting::PrivateTab(const QString& partner_uid) const {
  // Tabs of partners without a uid store an empty one, so an empty search would match the first of
  // them, whoever it belongs to.
  if (partner_uid.isEmpty()) return nullptr;
  for (const auto& tab : tabs_.Items()) {
    if (tab->Kind() == ChatTab::kPrivate && tab->PartnerUid == partner_uid) return tab;
  }
  return nullptr;
}

QSharedPointer<ChatTabRouting::ChatTab> ChatTabRouting::UidlessPrivateTab(uint16_t client_id) const {
  for (const auto& tab : tabs_.Items()) {
    if (tab->Kind() == ChatTab::kPrivate && tab->PartnerUid.isEmpty() && tab->PartnerClientId == client_id) return tab;
  }
  return nullptr;
}

int ChatTabRouting::CountOf(int kind) const {
  int count = 0;
  for (const auto& tab : tabs_.Items()) {
    if (tab->Kind() == kind) ++count;
  }
  return count;
}

bool ChatTabRouting::HasRoomForPrivateTab() const { return CountOf(ChatTab::kPrivate) < kMaxPrivateTabs; }

bool ChatTabRouting::HasRoomForChannelTab() const { return CountOf(ChatTab::kChannel) < kMaxChannelTabs; }

QSharedPointer<ChatTabRouting::ChatTab> ChatTabRouting::OldestChannelTabBut(const ChatTab* kept) const {
  // Tabs are only appended, so the first match is the oldest.
  for (const auto& tab : tabs_.Items()) {
    if (tab->Kind() == ChatTab::kChannel && tab.get() != kept) return tab;
  }
  return nullptr;
}

void ChatTabRouting::Hold() {
  held_ = true;
  for (const auto& tab : tabs_.Items()) tab->Hold();
}

void ChatTabRouting::Release() {
  held_ = false;
  for (const auto& tab : tabs_.Items()) tab->Release();
  ShowArrivals();
}

// If the strip shows S, A, B and during the hold A went and C came, this makes it S, A, B, C, and
// ShowDepartures then leaves S, B, C.
void ChatTabRouting::ShowArrivals() {
  // Tabs are only ever appended: the ones the strip lacks come after all it
  // shows, in the tabs' order.
  QList<QSharedPointer<ChatTab>> arrivals;
  for (const auto& tab : tabs_.Items()) {
    if (!shown_.Contains(tab.get())) arrivals.append(tab);
  }
  shown_.AppendRange(std::move(arrivals));
}

void ChatTabRouting::ShowDepartures() {
  // Last first, one at a time, as the tabs themselves leave on a reset.
  for (int row = shown_.Count() - 1; row >= 0; --row) {
    if (!tabs_.Contains(shown_.At(row).get())) shown_.RemoveAt(row);
  }
}

}  // namespace Quorvelle::App::ViewModels
