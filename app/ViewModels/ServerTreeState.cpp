#include "app/ViewModels/ServerTreeState.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "app/Models/TreeListSync.h"
#include "app/Models/ViewModelBase.h"
#include "app/ViewModels/EventReading.h"

namespace Quorvelle::App::ViewModels {

ServerTreeState::ServerTreeState() : root_(QSharedPointer<Models::ServerNode>::create()), model_(rows_) {
  root_->SetDisplayName(QStringLiteral("Quorvelle"));
}

void ServerTreeState::Select(Models::TreeNode* node) {
  QSharedPointer<Models::TreeNode> held;
  if (node == root_.get()) {
    held = root_;
  } else if (auto* channel = qobject_cast<ChannelNode*>(node)) {
    if (auto found = channels_.Find(channel->Id()); found.get() == channel) held = found;
  } else if (auto* client = qobject_cast<ClientNode*>(node)) {
    if (auto found = clients_.Find(client->Id()); found.get() == client) held = found;
  }
  SetSelected(std::move(held));
}

void ServerTreeState::SetSelected(QSharedPointer<Models::TreeNode> node) {
  if (node == selected_) return;
  disconnect(selected_watch_);
  selected_ = std::move(node);
  if (selected_) {
    selected_watch_ =
        connect(selected_.get(), &ViewModelBase::PropertyChanged, this, &ServerTreeState::SelectedNodeEdited);
  }
  emit SelectionChanged();
}

void ServerTreeState::ApplyChannelListRows(const Interop::QvCommand& event, int first, int end) {
  for (int row = first; row < end; ++row) {
    const uint64_t id = event.GetULong(kCid, row, 0);
    if (id == 0) continue;
    auto channel = listed_channels_.Find(id);
    if (!channel) {
      channel = channels_.Find(id);
      // New channels join at the end, with their tree rows.
      if (!channel) channel = QSharedPointer<ChannelNode>::create(id);
      listed_channels_.Insert(id, channel);
    }
    channel->SetDisplayName(TextOf(event, QStringLiteral("name"), row, channel->DisplayName()));
    channel->SetTopic(TextOf(event, QStringLiteral("topic"), row));
    channel->SetHasPassword(FlagOf(event, QStringLiteral("locked"), row));
    channel->SetMaxClients(CountOf(event, QStringLiteral("max_users"), row, 0));
  }
}

QList<uint64_t> ServerTreeState::EndChannelList() {
  QList<uint64_t> dropped = channels_.KeysMissingFrom(listed_channels_);
  std::sort(dropped.begin(), dropped.end());
  if (dropped.isEmpty() && channels_.Count() == listed_channels_.Count()) {
    // The same channels again (renamed, say): the list changed nodes only.
    listed_channels_.Clear();
    return dropped;
  }
  // Kept channels keep their place in the dictionary ("/join" takes the
  // first of a name), new ones follow in the list's order.
  if (!dropped.isEmpty()) {
    ChannelMap kept;
    for (const auto& channel : channels_.Values()) {
      if (listed_channels_.Contains(channel->Id())) kept.Insert(channel->Id(), channel);
    }
    for (const uint64_t id : std::as_const(dropped)) {
      // Its clients leave the tree with it rather than hang under a dead node.
      if (const auto channel = channels_.Find(id)) channel->Children().Clear();
    }
    channels_ = std::move(kept);
  }
  channels_.ExtendFrom(std::move(listed_channels_));
  SortChannelRows();
  return dropped;
}

void ServerTreeState::SortChannelRows() { channel_rows_ = channels_.ValuesByKey<Models::TreeNode>(); }

void ServerTreeState::ApplyUserListRows(const Interop::QvCommand& event, int first, int end,
                                        const ClientContext& context) {
  for (int row = first; row < end; ++row) {
    const auto id = static_cast<uint16_t>(event.GetULong(kClid, row, 0));
    if (id == 0) continue;
    // Listed twice: the later row changes only the keys it has.
    if (const auto listed = listed_.Find(id)) {
      ApplyAndPrepare(*listed, event, row, false, context.self_id);
      continue;
    }
    if (const auto kept = clients_.Find(id)) {
      listed_.Insert(id, kept);
      ApplyAndPrepare(*kept, event, row, true, context.self_id);
      continue;
    }
    // New clients join at the end: a rebuild before it would show a part of
    // them, and the last one would then weave the rest in row by row.
    const auto client = NewClient(id, context);
    listed_.Insert(id, client);
    ApplyAndPrepare(*client, event, row, false, context.self_id);
  }
}

QList<uint16_t> ServerTreeState::EndUserList() {
  QList<uint16_t> gone;
  for (const auto& client : clients_.Values()) {
    if (listed_.Contains(client->Id())) continue;
    gone.append(client->Id());
    client_order_.Forget(*client);
  }
  // The dictionary takes the list's order, as when it is filled afresh.
  clients_ = std::exchange(listed_, {});
  clients_by_name_.reset();
  return gone;
}

QSharedPointer<ServerTreeState::ClientNode> ServerTreeState::NewClient(uint16_t id, const ClientContext& context) {
  auto client = QSharedPointer<ClientNode>::create(id);
  // The engine still mutes this id; the mark has to say so.
  if (context.locally_muted.contains(id)) client->SetLocallyMuted(true);
  return client;
}

QSharedPointer<ServerTreeState::ClientNode> ServerTreeState::Upsert(const Interop::QvCommand& event, int row,
                                                                    const ClientContext& context) {
  const auto id = static_cast<uint16_t>(event.GetULong(kClid, row, 0));
  auto client = clients_.Find(id);
  if (!client) {
    client = NewClient(id, context);
    clients_.Insert(id, client);
    clients_by_name_.reset();
  }
  ApplyAndPrepare(*client, event, row, false, context.self_id);
  return client;
}

void ServerTreeState::ApplyClientKeys(ClientNode& client, const Interop::QvCommand& event, int row,
                                      bool absent_keys_reset, uint16_t self_id) {
  const auto name = event.Find(QStringLiteral("name"), row);
  if (name || absent_keys_reset) client.SetDisplayName(name.value_or(QString()));
  if (event.Find(kCid, row) || absent_keys_reset) client.ChannelId = event.GetULong(kCid, row, 0);
  const auto uid = event.Find(QStringLiteral("uid"), row);
  if (uid || absent_keys_reset) client.Uid = uid.value_or(QString());
  const auto apply_flag = [&](const QString& key, void (ClientNode::*setter)(bool), bool initial) {
    if (event.Find(key, row)) {
      (client.*setter)(FlagOf(event, key, row));
    } else if (absent_keys_reset) {
      (client.*setter)(initial);
    }
  };
  apply_flag(QStringLiteral("admin"), &ClientNode::SetIsAdminUser, false);
  apply_flag(QStringLiteral("mic_muted"), &ClientNode::SetInputMuted, false);
  apply_flag(QStringLiteral("speakers_muted"), &ClientNode::SetOutputMuted, false);
  apply_flag(QStringLiteral("away"), &ClientNode::SetAway, false);
  apply_flag(QStringLiteral("talking"), &ClientNode::SetIsTalking, false);
  apply_flag(QStringLiteral("can_speak"), &ClientNode::SetCanSpeak, true);
  client.SetIsSelf(client.Id() == self_id);
}

void ServerTreeState::ApplyAndPrepare(ClientNode& client, const Interop::QvCommand& event, int row,
                                      bool absent_keys_reset, uint16_t self_id) {
  const QString name = client.DisplayName();
  ApplyClientKeys(client, event, row, absent_keys_reset, self_id);
  if (client.DisplayName() != name) clients_by_name_.reset();
  client_order_.Prepare(client);
}

void ServerTreeState::KeepPlacementUntilRebuild(uint16_t id) {
  if (!rebuild_pending_ || placed_before_update_.contains(id)) return;
  const auto client = clients_.Find(id);
  if (!client) return;
  placed_before_update_.insert(id, Placement{client->DisplayName(), client->ChannelId});
}

QSharedPointer<ServerTreeState::ClientNode> ServerTreeState::TakeClient(uint16_t id) {
  auto client = clients_.Take(id);
  if (client) {
    clients_by_name_.reset();
    client_order_.Forget(*client);
  }
  return client;
}

const QList<QSharedPointer<ServerTreeState::ClientNode>>& ServerTreeState::ClientsByName() {
  if (!clients_by_name_) clients_by_name_ = client_order_.Sorted(clients_.Values());
  return *clients_by_name_;
}

void ServerTreeState::Clear() {
  clients_by_name_.reset();
  client_order_.Clear();
  channels_.Clear();
  channel_rows_.clear();
  populated_channels_.clear();
  clients_.Clear();
  listed_.Clear();
  listed_channels_.Clear();
  // A rebuild still owed by this tick would put the root back.
  rebuild_pending_ = false;
  rows_.Clear();
  root_->Children().Clear();
  root_->SetSlotsUsed(0);
  SetSelected(nullptr);
}

void ServerTreeState::RequestRebuild() {
  if (!held_) {
    Rebuild();
    return;
  }
  rebuild_pending_ = true;
  placed_before_update_.clear();
  // The selection follows each rebuild as if it had run now.
  if (selected_ && !StaysInTree(*selected_)) SetSelected(nullptr);
}

void ServerTreeState::Hold() {
  held_ = true;
  model_.Hold();
}

void ServerTreeState::Release(bool rebuild) {
  held_ = false;
  if (rebuild_pending_ && rebuild) {
    int budget = kRowsPerRebuild;
    // The rest waits for the next tick, whatever events it brings.
    rebuild_pending_ = !Rebuild(&budget);
  }
  model_.Release();
}

bool ServerTreeState::StaysInTree(const Models::TreeNode& node) const {
  if (&node == root_.get()) return true;
  if (const auto* channel = qobject_cast<const ChannelNode*>(&node)) {
    return channels_.Find(channel->Id()).get() == channel;
  }
  if (const auto* client = qobject_cast<const ClientNode*>(&node)) {
    return clients_.Find(client->Id()).get() == client && channels_.Contains(client->ChannelId);
  }
  return false;
}

bool ServerTreeState::Rebuild(int* row_budget) {
  rebuild_pending_ = false;
  const QHash<uint16_t, Placement> placed = std::exchange(placed_before_update_, {});
  const auto name_of = [&placed](const ClientNode& client) {
    const auto found = placed.constFind(client.Id());
    return found == placed.constEnd() ? client.DisplayName() : found->name;
  };
  QHash<uint64_t, QList<QSharedPointer<Models::TreeNode>>> members;
  // Names held for a pending rebuild sort apart from the cached order.
  const auto by_name = placed.isEmpty() ? ClientsByName() : client_order_.Sorted(clients_.Values(), name_of);
  for (const auto& client : by_name) {
    const auto found = placed.constFind(client->Id());
    const uint64_t channel_id = found == placed.constEnd() ? client->ChannelId : found->channel_id;
    if (channels_.Contains(channel_id)) members[channel_id].append(client);
  }

  // A channel row costs a view about what five client rows do: the model
  // watches its own rows too.
  constexpr int kChannelRowCost = 5;
  std::vector<Models::TreeLevel> levels;
  levels.push_back({&root_->Children(), channel_rows_, kChannelRowCost});
  QSet<uint64_t> populated(populated_channels_);
  for (auto member = members.cbegin(); member != members.cend(); ++member) populated.insert(member.key());
  QList<uint64_t> changing(populated.cbegin(), populated.cend());
  std::sort(changing.begin(), changing.end());
  std::vector<ChannelNode*> changing_channels;
  for (const uint64_t id : changing) {
    const auto channel = channels_.Find(id);
    if (!channel) continue;
    changing_channels.push_back(channel.get());
    levels.push_back({&channel->Children(), members.value(id)});
  }
  // All levels at once: a client moving between channels is one removal
  // and one insertion, and neighbouring rows change as one range.
  const bool whole = Models::SyncTreeLevels(levels, row_budget);
  // What the tree holds once whole, also while the rest of it waits.
  for (ChannelNode* channel : changing_channels) {
    channel->SetClientCount(static_cast<int>(members.value(channel->Id()).size()));
  }
  // Levels the budget did not reach may still hold rows to take out.
  populated_channels_ = whole ? QSet<uint64_t>(members.keyBegin(), members.keyEnd()) : std::move(populated);
  root_->SetSlotsUsed(clients_.Count());
  if (rows_.Count() == 0) rows_.Append(root_);
  if (selected_ && !StaysInTree(*selected_)) SetSelected(nullptr);
  emit Rebuilt();
  return whole;
}

}  // namespace Quorvelle::App::ViewModels
