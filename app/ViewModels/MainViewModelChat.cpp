// What the user types and picks, turned into commands for the server: the
// chat draft, the slash commands and the private tabs.
#include "app/Models/DisplayText.h"
#include "app/ViewModels/EventReading.h"
#include "app/ViewModels/MainViewModel.h"

namespace Quorvelle::App::ViewModels {

namespace {

constexpr int kHistoryLimit = 100;

}  // namespace

void MainViewModel::SendDraft() {
  const QString text = draft_.trimmed();
  if (text.isEmpty() || !active_tab_) return;
  SetDraft(QString());
  if (text.startsWith(u'/')) {
    RunSlashCommand(text);
    return;
  }
  const QSharedPointer<ChatTab> tab = active_tab_;
  if (state_ == ConnectState::Connected) {
    SendChat(*tab, text);
  } else {
    tab->AddSystem(QStringLiteral("You are not connected."));
  }
}

std::optional<uint16_t> MainViewModel::PartnerIdOf(const ChatTab& tab) const {
  // Ids are handed out again after a client leaves: the uid says who it is.
  if (const auto holder = clients_.Find(tab.PartnerClientId); holder && holder->Uid == tab.PartnerUid) {
    return holder->Id();
  }
  if (tab.PartnerUid.isEmpty()) return std::nullopt;
  for (const auto& client : clients_.Values()) {
    if (client->Uid == tab.PartnerUid) return client->Id();
  }
  return std::nullopt;
}

void MainViewModel::SendChat(ChatTab& tab, const QString& text) {
  QvCommand chat(QStringLiteral("chat"));
  chat.Set(QStringLiteral("scope"), tab.Kind()).Set(QStringLiteral("msg"), text);
  if (tab.Kind() == ChatTab::kPrivate) {
    const auto partner = PartnerIdOf(tab);
    if (!partner) {
      tab.AddSystem(u'\'' + Models::DisplayText::OneLine(tab.Title()) +
                    QStringLiteral("' is not connected; nothing was sent."));
      return;
    }
    tab.PartnerClientId = *partner;
    chat.Set(QStringLiteral("target"), *partner);
  }
  client_->Send(chat.Serialize());
}

void MainViewModel::RunSlashCommand(const QString& text) {
  const QString body = text.mid(1);
  const qsizetype space = body.indexOf(u' ');
  const QString word = (space < 0 ? body : body.left(space)).toLower();
  const QString arg = space < 0 ? QString() : body.mid(space + 1).trimmed();
  const QSharedPointer<ChatTab> reply = active_tab_ ? active_tab_ : server_tab_;

  if (word == QStringLiteral("away")) {
    SetAway(true);
    reply->AddSystem(QStringLiteral("You are away."));
  } else if (word == QStringLiteral("back")) {
    SetAway(false);
    reply->AddSystem(QStringLiteral("You are back."));
  } else if (word == QStringLiteral("join")) {
    for (const auto& channel : channels_.Values()) {
      if (channel->DisplayName().compare(arg, Qt::CaseInsensitive) != 0) continue;
      client_->Send(QvCommand(QStringLiteral("joinchannel")).Set(QStringLiteral("cid"), channel->Id()).Serialize());
      return;
    }
    reply->AddSystem(QStringLiteral("No channel called '") + arg + QStringLiteral("'."));
  } else if (word == QStringLiteral("me")) {
    if (!arg.isEmpty()) SendChat(*reply, QStringLiteral("* ") + arg);
  } else if (word == QStringLiteral("raw")) {
    if (!arg.isEmpty()) client_->Send(arg);
  } else if (word == QStringLiteral("help")) {
    reply->AddSystem(
        QStringLiteral("Commands: /join <channel>, /away, /back, /me <action>, /raw <protocol command>. Server "
                       "settings are configured from the server console."));
  } else {
    reply->AddSystem(QStringLiteral("Unknown command '/") + word + QStringLiteral("'. Try /help."));
  }
}

QSharedPointer<MainViewModel::ChatTab> MainViewModel::TabForUser(ClientNode& client) {
  QSharedPointer<ChatTab> tab;
  for (const auto& candidate : tabs_.Items()) {
    if (candidate->Kind() == ChatTab::kPrivate && candidate->PartnerUid == client.Uid) {
      tab = candidate;
      break;
    }
  }
  if (!tab) {
    tab = QSharedPointer<ChatTab>::create(ChatTab::kPrivate);
    tab->PartnerUid = client.Uid;
    tab->PartnerClientId = client.Id();
    tab->SetTitle(client.DisplayName());
    tabs_.Append(tab);
    client_->Send(QvCommand(QStringLiteral("history"))
                      .Set(QStringLiteral("scope"), ChatTab::kPrivate)
                      .Set(QStringLiteral("partneruid"), client.Uid)
                      .Set(QStringLiteral("limit"), kHistoryLimit)
                      .Serialize());
  }
  tab->PartnerClientId = client.Id();
  return tab;
}

QSharedPointer<MainViewModel::ChatTab> MainViewModel::PrivateTabFor(const QvCommand& event) {
  const QString from_uid = TextOf(event, QStringLiteral("fromuid"));
  const QString partner = from_uid == OwnChatUid() ? TextOf(event, QStringLiteral("targetuid")) : from_uid;
  if (partner.isEmpty()) return server_tab_;
  for (const auto& tab : tabs_.Items()) {
    if (tab->Kind() == ChatTab::kPrivate && tab->PartnerUid == partner) return tab;
  }
  QSharedPointer<ClientNode> client;
  for (const auto& candidate : clients_.Values()) {
    if (candidate->Uid == partner) {
      client = candidate;
      break;
    }
  }
  auto tab = QSharedPointer<ChatTab>::create(ChatTab::kPrivate);
  tab->PartnerUid = partner;
  tab->PartnerClientId = client ? client->Id() : 0;
  tab->SetTitle(client ? client->DisplayName() : TextOf(event, QStringLiteral("from"), 0, QStringLiteral("Private")));
  tabs_.Append(tab);
  return tab;
}

}  // namespace Quorvelle::App::ViewModels
