// The server events: the dispatcher and its handlers.
#include <QHash>
#include <algorithm>
#include <limits>
#include <utility>

#include "app/ViewModels/EventReading.h"
#include "app/ViewModels/MainViewModel.h"

namespace Quorvelle::App::ViewModels {

using Services::AppSettings;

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
  tabs_.ServerTab()->AddSystem(QStringLiteral("Could not connect: ") + message);
  SetStatusText(message);
}

void MainViewModel::OnConnectionLost(const QvCommand& event) {
  tabs_.ServerTab()->AddSystem(QStringLiteral("Connection lost: ") + TextOf(event, QStringLiteral("reasonmsg")));
  SetStatusText(QStringLiteral("Connection lost"));
  sounds_.Play(QStringLiteral("disconnected"));
}

void MainViewModel::OnAudioUnavailable(const QvCommand& event) {
  tabs_.ServerTab()->AddSystem(QStringLiteral("Audio unavailable: ") + TextOf(event, QStringLiteral("msg")) + u'.');
  if (active_tab_ != tabs_.ServerTab()) tabs_.ServerTab()->CountUnread();
}

void MainViewModel::OnEventsLost(const QvCommand& event) {
  const uint64_t count = event.GetULong(QStringLiteral("count"), 0, 0);
  if (count == 0) return;
  // No command asks the server for the user list again; a new connection
  // is the only way to a fresh one.
  tabs_.ServerTab()->AddSystem(
      QString::number(count) +
      QStringLiteral(" server events were lost; the user list may be out of date. Reconnect to "
                     "refresh it."));
  if (active_tab_ != tabs_.ServerTab()) tabs_.ServerTab()->CountUnread();
  // The line scrolls away; the tree stays wrong until a whole user list.
  server_tree_.Root().SetRosterMayBeStale(true);
}

void MainViewModel::OnError(const QvCommand& event) {
  if (static_cast<int32_t>(event.GetLong(QStringLiteral("id"), 0, 0)) == 0) return;
  const QString message = TextOf(event, QStringLiteral("msg"));
  tabs_.ServerTab()->AddSystem(QStringLiteral("Server: ") + message);
  SetStatusText(message);
  status_error_ = message;
}

void MainViewModel::OnKicked(const QvCommand& event) {
  OnRemoved(event, QStringLiteral("kicked"), QStringLiteral("Kicked: "));
}

void MainViewModel::OnBanned(const QvCommand& event) {
  OnRemoved(event, QStringLiteral("banned"), QStringLiteral("Banned: "));
}

void MainViewModel::OnRemoved(const QvCommand& event, const QString& verb, const QString& status) {
  const QString reason = TextOf(event, QStringLiteral("reason"));
  tabs_.ServerTab()->AddSystem(QStringLiteral("You were ") + verb + QStringLiteral(": ") + reason);
  SetStatusText(status + reason);
  SetActive(tabs_.ServerTab());
  sounds_.Play(verb);
}

void MainViewModel::OnNotice(const QvCommand& event) {
  tabs_.ServerTab()->AddSystem(TextOf(event, QStringLiteral("msg")));
  if (active_tab_ != tabs_.ServerTab()) tabs_.ServerTab()->CountUnread();
}

void MainViewModel::OnWelcome(const QvCommand& event) {
  SetServerName(TextOf(event, QStringLiteral("server"), 0, QStringLiteral("Quorvelle")));
  server_tree_.Root().SetDisplayName(server_name_);
  server_tree_.Root().SetWelcomeMessage(TextOf(event, QStringLiteral("motd")));
  server_tree_.Root().SetSlotsTotal(CountOf(event, QStringLiteral("max_users"), 0, 32));
  tabs_.ServerTab()->SetTitle(server_name_);
  SetStatusText(QStringLiteral("Connected to ") + server_name_);
  ApplyPerms(event);
  if (!server_tree_.Root().WelcomeMessage().isEmpty())
    tabs_.ServerTab()->AddSystem(server_tree_.Root().WelcomeMessage());
  if (is_admin_) tabs_.ServerTab()->AddSystem(QStringLiteral("You are an admin on this server."));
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
  server_tree_.Root().SetDisplayName(server_name_);
  server_tree_.Root().SetWelcomeMessage(TextOf(event, QStringLiteral("motd"), 0, server_tree_.Root().WelcomeMessage()));
  server_tree_.Root().SetSlotsTotal(CountOf(event, QStringLiteral("max_users"), 0, server_tree_.Root().SlotsTotal()));
  tabs_.ServerTab()->SetTitle(server_name_);
  SetStatusText(QStringLiteral("Connected to ") + server_name_);
  OnPropertyChanged("InfoLines");
}

// --- Channels and clients -----------------------------------------------------

// Like a user list, a long channel list goes on in the next ticks.
void MainViewModel::OnChannelList(const QvCommand& event) {
  server_tree_.BeginChannelList();
  pending_list_ = event;
  pending_row_ = 0;
  ContinueList();
}

void MainViewModel::EndChannelList() {
  const QList<uint64_t> dropped = server_tree_.EndChannelList();
  if (dropped.size() > kRowsPerTick) list_end_was_heavy_ = true;
  for (const uint64_t id : dropped) {
    if (const auto removed = tabs_.RemoveChannelTab(id); removed && removed == active_tab_) {
      SetActive(tabs_.ServerTab());
    }
  }
  server_tree_.RequestRebuild();
}

QSharedPointer<MainViewModel::ClientNode> MainViewModel::Upsert(const QvCommand& event, int row) {
  return server_tree_.Upsert(event, row, {client_->ClientId(), locally_muted_ids_});
}

// A list of up to a tick's rows ends here; a longer one goes on in the
// next ticks.
void MainViewModel::OnUserList(const QvCommand& event) {
  server_tree_.BeginUserList();
  pending_list_ = event;
  pending_row_ = 0;
  ContinueList();
}

int MainViewModel::ContinueList() {
  const int first = pending_row_;
  // The event was parsed only as far as its first tick needed.
  if (pending_list_->Rows.size() < first + kRowsPerTick) {
    pending_list_->ReadRows(first + kRowsPerTick - pending_list_->Rows.size());
  }
  const int end = static_cast<int>(std::min<qsizetype>(first + kRowsPerTick, pending_list_->Rows.size()));
  const bool user_list = pending_list_->Name == QStringLiteral("userlist");
  if (user_list) {
    server_tree_.ApplyUserListRows(*pending_list_, first, end, {client_->ClientId(), locally_muted_ids_});
  } else {
    server_tree_.ApplyChannelListRows(*pending_list_, first, end);
  }
  pending_row_ = end;
  if (end == pending_list_->Rows.size() && !pending_list_->HasUnreadRows()) {
    pending_list_.reset();
    list_end_was_heavy_ = first > 0;
    if (user_list) {
      EndUserList();
    } else {
      EndChannelList();
    }
  }
  return end - first;
}

void MainViewModel::EndUserList() {
  const QList<uint16_t> gone = server_tree_.EndUserList();
  server_tree_.Root().SetRosterMayBeStale(false);
  // Whoever the new list leaves out has gone, as with a leave.
  for (const uint16_t id : gone) {
    if (locally_muted_ids_.remove(id)) ForgetLocalMute(id);
  }
  // The list rewrote the own node's flags; its light follows the transmitting
  // flag, which the pump shows only when it changes.
  if (const auto self = Self()) self->SetIsTalking(was_transmitting_);
  FocusOwnChannel();
  server_tree_.RequestRebuild();
}

void MainViewModel::OnUserJoined(const QvCommand& event) {
  const auto client = Upsert(event, 0);
  if (AppSettings::Current().NotifyOnJoinLeave) {
    if (const auto tab = TabForChannel(client->ChannelId, false)) {
      tab->AddSystem(client->ShownName() + QStringLiteral(" joined."));
    }
  }
  sounds_.Play(QStringLiteral("user_joined"));
  server_tree_.RequestRebuild();
}

void MainViewModel::OnUserLeft(const QvCommand& event) {
  const auto client = server_tree_.TakeClient(static_cast<uint16_t>(event.GetULong(kClid, 0, 0)));
  if (!client) return;
  // The node may still be shown until the rebuild; no end of talk will come.
  client->SetIsTalking(false);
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
  server_tree_.RequestRebuild();
}

void MainViewModel::OnUserMoved(const QvCommand& event) {
  const auto id = static_cast<uint16_t>(event.GetULong(kClid, 0, 0));
  const auto client = server_tree_.Clients().Find(id);
  if (!client) return;
  client->ChannelId = event.GetULong(kCid, 0, 0);
  if (id == client_->ClientId()) {
    FocusOwnChannel();
    ClearStatusErrorAbout(client->ChannelId);
  }
  ClearTalkingOutsideOwnChannel(id);
  server_tree_.RequestRebuild();
}

void MainViewModel::ClearTalkingOutsideOwnChannel(uint16_t moved_id) {
  // Only the own channel is heard, and servers tell a talk's end only to the
  // talker's channel: a light outside it would stay on for good.
  const auto self = Self();
  if (!self) return;
  if (moved_id != self->Id()) {
    if (const auto moved = server_tree_.Clients().Find(moved_id); moved && moved->ChannelId != self->ChannelId) {
      moved->SetIsTalking(false);
    }
    return;
  }
  for (const auto& client : server_tree_.Clients().Values()) {
    if (client->ChannelId != self->ChannelId) client->SetIsTalking(false);
  }
}

void MainViewModel::OnUserUpdated(const QvCommand& event) {
  const auto id = static_cast<uint16_t>(event.GetULong(kClid, 0, 0));
  if (!server_tree_.Clients().Contains(id)) return;
  server_tree_.KeepPlacementUntilRebuild(id);
  Upsert(event, 0);
  if (id == client_->ClientId()) OnPropertyChanged("InfoLines");
}

void MainViewModel::FocusOwnChannel() {
  // A move into a channel the list does not hold makes no tab: its lines go
  // to the server tab.
  if (const auto self = Self(); self && server_tree_.Channels().Contains(self->ChannelId)) {
    SetActive(TabForChannel(self->ChannelId, true));
  }
}

void MainViewModel::ClearStatusErrorAbout(uint64_t channel_id) {
  if (status_error_.isEmpty()) return;
  const auto channel = server_tree_.Channels().Find(channel_id);
  // Only an error that quotes the channel by name, as the server words a
  // refused join; any other error may still hold.
  if (!channel || channel->DisplayName().isEmpty()) return;
  if (!status_error_.contains(u'\'' + channel->DisplayName() + u'\'')) return;
  SetStatusText(QStringLiteral("Connected to ") + server_name_);
}

QSharedPointer<MainViewModel::ChatTab> MainViewModel::TabForChannel(uint64_t channel_id, bool create) {
  if (auto found = tabs_.ChannelTab(channel_id); found || !create) return found;
  if (!tabs_.HasRoomForChannelTab()) {
    // A server moving the user around would otherwise grow the strip
    // without bound; where the user is always has its tab.
    if (channel_id != CurrentChannelId()) return nullptr;
    if (const auto oldest = tabs_.OldestChannelTabBut(active_tab_.get())) tabs_.RemoveChannelTab(oldest->ChannelId);
  }
  auto tab = QSharedPointer<ChatTab>::create(ChatTab::kChannel);
  tab->ChannelId = channel_id;
  const auto channel = server_tree_.Channels().Find(channel_id);
  tab->SetTitle(channel ? channel->DisplayName() : QStringLiteral("Channel ") + QString::number(channel_id));
  tabs_.Add(tab);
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
    if (tab == tabs_.ServerTab() && !PrivatePartnerOf(event).isEmpty())
      line->Text.prepend(QStringLiteral("(private) "));
  } else if (scope == ChatTab::kChannel) {
    QString mark;
    tab = TabForListedChannel(event.GetULong(kCid, 0, CurrentChannelId()), &mark);
    line->Text.prepend(mark);
  } else {
    tab = tabs_.ServerTab();
  }
  const bool is_system = line->IsSystem;
  tab->Add(std::move(line));
  if (tab != active_tab_) tab->CountUnread();
  if (!is_system && !IsOwnUid(from_uid)) sounds_.Play(QStringLiteral("message"));
}

QSharedPointer<MainViewModel::ChatTab> MainViewModel::TabForListedChannel(uint64_t channel_id,
                                                                          QString* server_tab_mark) {
  // A tab per id the server makes up would grow without bound.
  const auto channel = server_tree_.Channels().Find(channel_id);
  if (!channel) {
    *server_tab_mark = QStringLiteral("[Channel ") + QString::number(channel_id) + QStringLiteral("] ");
    return tabs_.ServerTab();
  }
  if (auto tab = TabForChannel(channel_id, true)) return tab;
  *server_tab_mark = u'[' + channel->ShownName() + QStringLiteral("] ");
  return tabs_.ServerTab();
}

void MainViewModel::OnHistory(const QvCommand& first_rows) {
  // The newest lines come last: the whole history is read.
  QvCommand event = first_rows;
  event.ReadRows(std::numeric_limits<qsizetype>::max());
  const int64_t scope = event.GetLong(QStringLiteral("scope"), 0, 2);
  QString mark;
  QSharedPointer<ChatTab> tab;
  if (scope == ChatTab::kPrivate) {
    tab = tabs_.PrivateTab(TextOf(event, QStringLiteral("partneruid")));
  } else if (scope == ChatTab::kChannel) {
    tab = TabForListedChannel(event.GetULong(kCid, 0, 0), &mark);
  } else if (scope == ChatTab::kServer) {
    tab = tabs_.ServerTab();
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
    line->Text.prepend(mark);
    rows.append(std::move(line));
  }
  if (rows.isEmpty()) return;
  auto separator = QSharedPointer<Models::ChatLine>::create();
  separator->Text = QStringLiteral("--- earlier messages above ---");
  separator->IsSystem = true;
  tab->InsertHistory(std::move(rows), std::move(separator));
}

}  // namespace Quorvelle::App::ViewModels
