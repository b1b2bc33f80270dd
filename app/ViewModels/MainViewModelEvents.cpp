// The server events: the dispatcher, its handlers and the tree rebuild.
#include <QHash>
#include <QSet>
#include <algorithm>
#include <utility>
#include <vector>

#include "app/Models/TreeListSync.h"
#include "app/ViewModels/EventReading.h"
#include "app/ViewModels/MainViewModel.h"

namespace Quorvelle::App::ViewModels {

using Services::AppSettings;

namespace {

const QString kClid = QStringLiteral("clid");
const QString kCid = QStringLiteral("cid");

// A line for a channel without a tab of its own says which channel it was for.
void SayWhichChannel(Models::ChatLine& line, uint64_t channel_id) {
  line.Text.prepend(QStringLiteral("[Channel ") + QString::number(channel_id) + QStringLiteral("] "));
}

}  // namespace

void MainViewModel::Handle(const QvCommand& event) {
  using Handler = void (MainViewModel::*)(const QvCommand&);
  static const QHash<QString, Handler> handlers = {
      {QStringLiteral("notifyconnectstatus"), &MainViewModel::OnConnectStatus},
      {QStringLiteral("notifyconnecterror"), &MainViewModel::OnConnectError},
      {QStringLiteral("notifyconnectionlost"), &MainViewModel::OnConnectionLost},
      {QStringLiteral("notifyaudiounavailable"), &MainViewModel::OnAudioUnavailable},
      {QStringLiteral("notifyeventslost"), &MainViewModel::OnEventsLost},
      {QStringLiteral("error"), &MainViewModel::OnError},
      {QStringLiteral("kicked"), &MainViewModel::OnKicked},
      {QStringLiteral("banned"), &MainViewModel::OnBanned},
      {QStringLiteral("notice"), &MainViewModel::OnNotice},
      {QStringLiteral("welcome"), &MainViewModel::OnWelcome},
      {QStringLiteral("yourperms"), &MainViewModel::ApplyPerms},
      {QStringLiteral("serverupdated"), &MainViewModel::OnServerUpdated},
      {QStringLiteral("channellist"), &MainViewModel::OnChannelList},
      {QStringLiteral("userlist"), &MainViewModel::OnUserList},
      {QStringLiteral("userjoined"), &MainViewModel::OnUserJoined},
      {QStringLiteral("userleft"), &MainViewModel::OnUserLeft},
      {QStringLiteral("usermoved"), &MainViewModel::OnUserMoved},
      {QStringLiteral("userupdated"), &MainViewModel::OnUserUpdated},
      {QStringLiteral("chat"), &MainViewModel::OnChat},
      {QStringLiteral("history"), &MainViewModel::OnHistory},
  };
  if (event.Name.isEmpty()) return;
  const auto found = handlers.constFind(event.Name);
  if (found == handlers.constEnd()) return;
  (this->*found.value())(event);
  RefreshSelf();
}

// --- Connection and server ----------------------------------------------------

void MainViewModel::OnConnectStatus(const QvCommand& event) {
  SetState(static_cast<ConnectState>(static_cast<int>(event.GetLong(QStringLiteral("status"), 0, 0))));
  if (state_ == ConnectState::Disconnected) Reset();
}

void MainViewModel::OnConnectError(const QvCommand& event) {
  const QString message = TextOf(event, QStringLiteral("msg"));
  server_tab_->AddSystem(QStringLiteral("Could not connect: ") + message);
  SetStatusText(message);
}

void MainViewModel::OnConnectionLost(const QvCommand& event) {
  server_tab_->AddSystem(QStringLiteral("Connection lost: ") + TextOf(event, QStringLiteral("reasonmsg")));
  SetStatusText(QStringLiteral("Connection lost"));
  sounds_.Play(QStringLiteral("disconnected"));
}

void MainViewModel::OnAudioUnavailable(const QvCommand& event) {
  server_tab_->AddSystem(QStringLiteral("Audio unavailable: ") + TextOf(event, QStringLiteral("msg")) + u'.');
  if (active_tab_ != server_tab_) server_tab_->SetHasUnread(true);
}

void MainViewModel::OnEventsLost(const QvCommand& event) {
  const uint64_t count = event.GetULong(QStringLiteral("count"), 0, 0);
  if (count == 0) return;
  // No command asks the server for the user list again; a new connection
  // is the only way to a fresh one.
  server_tab_->AddSystem(QString::number(count) +
                         QStringLiteral(" server events were lost; the user list may be out of date. Reconnect to "
                                        "refresh it."));
  if (active_tab_ != server_tab_) server_tab_->SetHasUnread(true);
}

void MainViewModel::OnError(const QvCommand& event) {
  if (static_cast<int32_t>(event.GetLong(QStringLiteral("id"), 0, 0)) == 0) return;
  const QString message = TextOf(event, QStringLiteral("msg"));
  server_tab_->AddSystem(QStringLiteral("Server: ") + message);
  SetStatusText(message);
}

void MainViewModel::OnKicked(const QvCommand& event) {
  OnRemoved(event, QStringLiteral("kicked"), QStringLiteral("Kicked: "));
}

void MainViewModel::OnBanned(const QvCommand& event) {
  OnRemoved(event, QStringLiteral("banned"), QStringLiteral("Banned: "));
}

void MainViewModel::OnRemoved(const QvCommand& event, const QString& verb, const QString& status) {
  const QString reason = TextOf(event, QStringLiteral("reason"));
  server_tab_->AddSystem(QStringLiteral("You were ") + verb + QStringLiteral(": ") + reason);
  SetStatusText(status + reason);
  SetActive(server_tab_);
  sounds_.Play(verb);
}

void MainViewModel::OnNotice(const QvCommand& event) {
  server_tab_->AddSystem(TextOf(event, QStringLiteral("msg")));
  if (active_tab_ != server_tab_) server_tab_->SetHasUnread(true);
}

void MainViewModel::OnWelcome(const QvCommand& event) {
  SetServerName(TextOf(event, QStringLiteral("server"), 0, QStringLiteral("Quorvelle")));
  server_root_->SetDisplayName(server_name_);
  server_root_->SetWelcomeMessage(TextOf(event, QStringLiteral("motd")));
  server_root_->SetSlotsTotal(static_cast<int>(event.GetLong(QStringLiteral("max_users"), 0, 32)));
  server_tab_->SetTitle(server_name_);
  SetStatusText(QStringLiteral("Connected to ") + server_name_);
  ApplyPerms(event);
  if (!server_root_->WelcomeMessage().isEmpty()) server_tab_->AddSystem(server_root_->WelcomeMessage());
  if (is_admin_) server_tab_->AddSystem(QStringLiteral("You are an admin on this server."));
  sounds_.Play(QStringLiteral("connected"));
  // Flags set before connecting would otherwise reach the server only with
  // the next change.
  if (microphone_muted_ || speakers_muted_ || away_) client_->Send(StatusCommand().Serialize());
}

void MainViewModel::ApplyPerms(const QvCommand& event) {
  const bool was_admin = is_admin_;
  SetIsAdmin(FlagOf(event, QStringLiteral("admin")));
  if (!was_admin && is_admin_ && event.Name == QStringLiteral("yourperms")) sounds_.Play(QStringLiteral("admin"));
  const QString perms = TextOf(event, QStringLiteral("perms"));
  SetCanSpeak(is_admin_ || perms.contains(QStringLiteral("speak=1")));
  SetCanCreateChannel(is_admin_ || perms.contains(QStringLiteral("createchannel=1")));
  OnPropertyChanged("InfoLines");
}

void MainViewModel::OnServerUpdated(const QvCommand& event) {
  SetServerName(TextOf(event, QStringLiteral("server"), 0, server_name_));
  server_root_->SetDisplayName(server_name_);
  server_root_->SetWelcomeMessage(TextOf(event, QStringLiteral("motd"), 0, server_root_->WelcomeMessage()));
  server_root_->SetSlotsTotal(
      static_cast<int>(event.GetLong(QStringLiteral("max_users"), 0, server_root_->SlotsTotal())));
  server_tab_->SetTitle(server_name_);
  SetStatusText(QStringLiteral("Connected to ") + server_name_);
  OnPropertyChanged("InfoLines");
}

// --- Channels and clients -----------------------------------------------------

void MainViewModel::OnChannelList(const QvCommand& event) {
  QSet<uint64_t> listed;
  for (int row = 0; row < event.Rows.size(); ++row) {
    const uint64_t id = event.GetULong(kCid, row, 0);
    if (id == 0) continue;
    listed.insert(id);
    auto channel = channels_.Find(id);
    if (!channel) {
      channel = QSharedPointer<ChannelNode>::create(id);
      channels_.Insert(id, channel);
    }
    channel->SetDisplayName(TextOf(event, QStringLiteral("name"), row, channel->DisplayName()));
    channel->SetTopic(TextOf(event, QStringLiteral("topic"), row));
    channel->SetHasPassword(FlagOf(event, QStringLiteral("locked"), row));
    channel->SetMaxClients(static_cast<int>(event.GetLong(QStringLiteral("max_users"), row, 0)));
  }

  const auto known = channels_.Values();
  for (const auto& channel : known) {
    if (listed.contains(channel->Id())) continue;
    channels_.Take(channel->Id());
    // Its clients leave the tree with it rather than hang under a dead node.
    channel->Children().Clear();
    for (int i = 0; i < tabs_.Count(); ++i) {
      const auto& tab = tabs_.At(i);
      if (tab == server_tab_ || tab->Kind() != ChatTab::kChannel || tab->ChannelId != channel->Id()) continue;
      const QSharedPointer<ChatTab> removed = tab;
      tabs_.RemoveAt(i);
      if (removed == active_tab_) SetActive(server_tab_);
      break;
    }
  }
  RequestRebuild();
}

QSharedPointer<MainViewModel::ClientNode> MainViewModel::Upsert(const QvCommand& event, int row) {
  const auto id = static_cast<uint16_t>(event.GetULong(kClid, row, 0));
  auto client = clients_.Find(id);
  if (!client) {
    client = QSharedPointer<ClientNode>::create(id);
    // The engine still mutes this id; the mark has to say so.
    if (locally_muted_ids_.contains(id)) client->SetLocallyMuted(true);
    clients_.Insert(id, client);
  }
  ApplyClientKeys(*client, event, row, false);
  return client;
}

void MainViewModel::ApplyClientKeys(ClientNode& client, const QvCommand& event, int row, bool absent_keys_reset) {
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
  client.IsSelf = client.Id() == client_->ClientId();
}

void MainViewModel::OnUserList(const QvCommand& event) {
  // A client still listed keeps its node, showing only what the list says,
  // so the tree changes just the rows that differ; the others are dropped.
  // The dictionary takes the list's order, as when it is filled afresh.
  auto previous = std::move(clients_);
  clients_ = {};
  for (int row = 0; row < event.Rows.size(); ++row) {
    const auto id = static_cast<uint16_t>(event.GetULong(kClid, row, 0));
    if (id == 0) continue;
    if (!clients_.Contains(id)) {
      if (const auto kept = previous.Find(id)) {
        clients_.Insert(id, kept);
        ApplyClientKeys(*kept, event, row, true);
        continue;
      }
    }
    Upsert(event, row);
  }
  // Whoever the new list leaves out has gone, as with a leave.
  for (const auto& gone : previous.Values()) {
    if (!clients_.Contains(gone->Id()) && locally_muted_ids_.remove(gone->Id())) ForgetLocalMute(gone->Id());
  }
  // The list rewrote the own node's flags; its light follows the transmitting
  // flag, which the pump shows only when it changes.
  if (const auto self = Self()) self->SetIsTalking(was_transmitting_);
  FocusOwnChannel();
  RequestRebuild();
}

void MainViewModel::OnUserJoined(const QvCommand& event) {
  const auto client = Upsert(event, 0);
  if (AppSettings::Current().NotifyOnJoinLeave) {
    if (const auto tab = TabForChannel(client->ChannelId, false)) {
      tab->AddSystem(client->ShownName() + QStringLiteral(" joined."));
    }
  }
  sounds_.Play(QStringLiteral("user_joined"));
  RequestRebuild();
}

void MainViewModel::OnUserLeft(const QvCommand& event) {
  const auto client = clients_.Take(static_cast<uint16_t>(event.GetULong(kClid, 0, 0)));
  if (!client) return;
  // Whoever gets this id next is someone else.
  if (locally_muted_ids_.remove(client->Id())) ForgetLocalMute(client->Id());
  if (AppSettings::Current().NotifyOnJoinLeave) {
    if (const auto tab = TabForChannel(client->ChannelId, false)) {
      const QString message = TextOf(event, QStringLiteral("msg"));
      // Only the name is a one-line field; the reason is a message of its own.
      const QString name = client->ShownName();
      tab->AddSystem(message.isEmpty() ? name + QStringLiteral(" left.")
                                       : name + QStringLiteral(" left (") + message + QStringLiteral(")."));
    }
  }
  sounds_.Play(QStringLiteral("user_left"));
  RequestRebuild();
}

void MainViewModel::OnUserMoved(const QvCommand& event) {
  const auto id = static_cast<uint16_t>(event.GetULong(kClid, 0, 0));
  const auto client = clients_.Find(id);
  if (!client) return;
  client->ChannelId = event.GetULong(kCid, 0, 0);
  if (id == client_->ClientId()) FocusOwnChannel();
  RequestRebuild();
}

void MainViewModel::OnUserUpdated(const QvCommand& event) {
  const auto id = static_cast<uint16_t>(event.GetULong(kClid, 0, 0));
  if (!clients_.Contains(id)) return;
  // A rebuild owed by this tick places the client where it was when the
  // rebuild was asked for: an update reorders nothing until the next one.
  if (rebuild_pending_ && !placed_before_update_.contains(id)) {
    const auto client = clients_.Find(id);
    placed_before_update_.insert(id, Placement{client->DisplayName(), client->ChannelId});
  }
  Upsert(event, 0);
  if (id == client_->ClientId()) OnPropertyChanged("InfoLines");
}

void MainViewModel::FocusOwnChannel() {
  // A move into a channel the list does not hold makes no tab: its lines go
  // to the server tab.
  if (const auto self = Self(); self && channels_.Contains(self->ChannelId)) {
    SetActive(TabForChannel(self->ChannelId, true));
  }
}

QSharedPointer<MainViewModel::ChatTab> MainViewModel::TabForChannel(uint64_t channel_id, bool create) {
  for (const auto& tab : tabs_.Items()) {
    if (tab->Kind() == ChatTab::kChannel && tab->ChannelId == channel_id) return tab;
  }
  if (!create) return nullptr;
  auto tab = QSharedPointer<ChatTab>::create(ChatTab::kChannel);
  tab->ChannelId = channel_id;
  const auto channel = channels_.Find(channel_id);
  tab->SetTitle(channel ? channel->DisplayName() : QStringLiteral("Channel ") + QString::number(channel_id));
  AddTab(tab);
  return tab;
}

// --- Chat and history ---------------------------------------------------------

void MainViewModel::OnChat(const QvCommand& event) {
  const int64_t scope = event.GetLong(QStringLiteral("scope"), 0, 2);
  const QString from_uid = TextOf(event, QStringLiteral("fromuid"));
  auto line = QSharedPointer<Models::ChatLine>::create(
      TextOf(event, QStringLiteral("from"), 0, QStringLiteral("server")), TextOf(event, QStringLiteral("msg")),
      from_uid.isEmpty(), TimestampOf(event, 0));
  QSharedPointer<ChatTab> tab;
  if (scope == ChatTab::kPrivate) {
    tab = PrivateTabFor(event);
    // Past the cap on private tabs the line lands here; it must still read
    // as private.
    if (tab == server_tab_ && !PrivatePartnerOf(event).isEmpty()) line->Text.prepend(QStringLiteral("(private) "));
  } else if (scope == ChatTab::kChannel) {
    tab = TabForListedChannel(event.GetULong(kCid, 0, CurrentChannelId()), *line);
  } else {
    tab = server_tab_;
  }
  const bool is_system = line->IsSystem;
  tab->Add(std::move(line));
  if (tab != active_tab_) tab->SetHasUnread(true);
  if (!is_system && from_uid != OwnChatUid()) sounds_.Play(QStringLiteral("message"));
}

QSharedPointer<MainViewModel::ChatTab> MainViewModel::TabForListedChannel(uint64_t channel_id,
                                                                          Models::ChatLine& line) {
  if (channels_.Contains(channel_id)) return TabForChannel(channel_id, true);
  // A tab per id the server makes up would grow without bound.
  SayWhichChannel(line, channel_id);
  return server_tab_;
}

void MainViewModel::OnHistory(const QvCommand& event) {
  const int64_t scope = event.GetLong(QStringLiteral("scope"), 0, 2);
  const uint64_t channel_id = event.GetULong(kCid, 0, 0);
  const bool listed = scope != ChatTab::kChannel || channels_.Contains(channel_id);
  QSharedPointer<ChatTab> tab;
  if (scope == ChatTab::kPrivate) {
    const QString partner = TextOf(event, QStringLiteral("partneruid"));
    for (const auto& candidate : tabs_.Items()) {
      if (candidate->Kind() == ChatTab::kPrivate && candidate->PartnerUid == partner) {
        tab = candidate;
        break;
      }
    }
  } else if (scope == ChatTab::kChannel) {
    tab = listed ? TabForChannel(channel_id, true) : server_tab_;
  } else if (scope == ChatTab::kServer) {
    tab = server_tab_;
  }
  if (!tab) return;

  // Only the newest rows can be kept; older ones are not even made.
  int first = 1;
  int kept = 0;
  for (int row = static_cast<int>(event.Rows.size()) - 1; row >= 1 && kept < ChatTab::kMaxHistoryLines; --row) {
    if (!TextOf(event, QStringLiteral("msg"), row).isEmpty()) ++kept;
    first = row;
  }
  QList<QSharedPointer<Models::ChatLine>> rows;
  rows.reserve(kept);
  for (int row = first; row < event.Rows.size(); ++row) {
    const QString message = TextOf(event, QStringLiteral("msg"), row);
    if (message.isEmpty()) continue;
    auto line = QSharedPointer<Models::ChatLine>::create(TextOf(event, QStringLiteral("from"), row), message, false,
                                                         TimestampOf(event, row));
    if (!listed) SayWhichChannel(*line, channel_id);
    rows.append(std::move(line));
  }
  if (rows.isEmpty()) return;
  auto separator = QSharedPointer<Models::ChatLine>::create();
  separator->Text = QStringLiteral("--- earlier messages above ---");
  separator->IsSystem = true;
  tab->InsertHistory(std::move(rows), std::move(separator));
}

// --- Tree ---------------------------------------------------------------------

void MainViewModel::RequestRebuild() {
  if (!batching_) {
    RebuildTree();
    return;
  }
  rebuild_pending_ = true;
  placed_before_update_.clear();
  // The selection follows each rebuild as if it had run now.
  if (selected_node_ && !StaysInTree(*selected_node_)) SetSelected(nullptr);
}

bool MainViewModel::StaysInTree(const TreeNode& node) const {
  if (&node == server_root_.get()) return true;
  if (const auto* channel = qobject_cast<const ChannelNode*>(&node)) {
    return channels_.Find(channel->Id()).get() == channel;
  }
  if (const auto* client = qobject_cast<const ClientNode*>(&node)) {
    return clients_.Find(client->Id()).get() == client && channels_.Contains(client->ChannelId);
  }
  return false;
}

void MainViewModel::RebuildTree() {
  rebuild_pending_ = false;
  const QHash<uint16_t, Placement> placed = std::exchange(placed_before_update_, {});
  auto channels = channels_.Values();
  std::sort(channels.begin(), channels.end(), [](const auto& a, const auto& b) { return a->Id() < b->Id(); });

  const auto name_of = [&placed](const ClientNode& client) {
    const auto found = placed.constFind(client.Id());
    return found == placed.constEnd() ? client.DisplayName() : found->name;
  };
  QHash<uint64_t, QList<QSharedPointer<TreeNode>>> members;
  for (const auto& client : client_order_.Sorted(clients_.Values(), name_of)) {
    const auto found = placed.constFind(client->Id());
    const uint64_t channel_id = found == placed.constEnd() ? client->ChannelId : found->channel_id;
    if (channels_.Contains(channel_id)) members[channel_id].append(client);
  }

  std::vector<Models::TreeLevel> levels;
  levels.reserve(static_cast<size_t>(channels.size()) + 1);
  levels.push_back({&server_root_->Children(), {}});
  for (const auto& channel : channels) {
    levels.front().wanted.append(channel);
    levels.push_back({&channel->Children(), members.value(channel->Id())});
  }
  // All levels at once: a client moving between channels is one removal
  // and one insertion, and neighbouring rows change as one range.
  Models::SyncTreeLevels(levels);
  for (const auto& channel : channels) channel->SetClientCount(channel->Children().Count());
  server_root_->SetSlotsUsed(clients_.Count());
  if (tree_.Count() == 0) tree_.Append(server_root_);
  if (selected_node_ && !StaysInTree(*selected_node_)) SetSelected(nullptr);
  OnPropertyChanged("InfoLines");
}

}  // namespace Quorvelle::App::ViewModels
