// What the user types and picks, turned into commands for the server: the
// chat draft, the slash commands and the private tabs.
#include "app/Models/DisplayText.h"
#include "app/ViewModels/EventReading.h"
#include "app/ViewModels/MainViewModel.h"

namespace Quorvelle::App::ViewModels {

namespace {

// The most rows TabForUser asks for when it opens a new private tab.
constexpr int kHistoryLimit = 100;

}  // namespace

// Slash commands branch off before the connection check, so /away, /back and /help also work
// offline; RunSlashCommand does its own check for those that need the server.
void MainViewModel::SendDraft() {
  const QString text = draft_.trimmed();
  if (text.isEmpty() || !active_tab_) return;
  if (text.startsWith(u'/')) {
    SetDraft(QString());
    RunSlashCommand(text);
    return;
  }
  // A reference of its own keeps the tab alive through the send, even if active_tab_ changes
  // meanwhile.
  const QSharedPointer<ChatTab> tab = active_tab_;
  if (state_ != ConnectState::Connected) {
    SetDraft(QString());
    SayNotConnected(*tab);
    return;
  }
  // What was typed stays in the input until it has gone out.
  if (SendChat(*tab, text)) SetDraft(QString());
}

// The stored id is tried first and counts only if its holder still has the tab's uid. If a tab
// holds id 7 and uid "A" but 7 now belongs to "B", the scan finds "A" under its new id, say 12,
// and returns that.
std::optional<uint16_t> MainViewModel::PartnerIdOf(const ChatTab& tab) const {
  // Ids are handed out again after a client leaves: the uid says who it is.
  if (const auto holder = server_tree_.Clients().Find(tab.PartnerClientId); holder && holder->Uid == tab.PartnerUid) {
    return holder->Id();
  }
  // Without a uid only the id could tell the partner; a scan would match the first client that
  // lacks one too.
  if (tab.PartnerUid.isEmpty()) return std::nullopt;
  for (const auto& client : server_tree_.Clients().Values()) {
    if (client->Uid == tab.PartnerUid) return client->Id();
  }
  return std::nullopt;
}

bool MainViewModel::SendChat(ChatTab& tab, const QString& text) {
  QvCommand chat(QStringLiteral("chat"));
  chat.Set(QStringLiteral("scope"), tab.Kind()).Set(QStringLiteral("msg"), text);
  if (tab.Kind() == ChatTab::kPrivate) {
    const auto partner = PartnerIdOf(tab);
    if (!partner) {
      tab.AddSystem(u'\'' + Models::DisplayText::OneLine(tab.Title()) +
                    QStringLiteral("' is not connected; nothing was sent."));
      return false;
    }
    // Written back so that the next lookup matches by id and skips the scan.
    tab.PartnerClientId = *partner;
    chat.Set(QStringLiteral("target"), *partner);
  }
  // Kept in a variable because a failed send measures this same serialized text, in UTF-8 bytes,
  // to choose its message.
  const QString command = chat.Serialize();
  if (client_->Send(command)) return true;
  // Escaping can make a text that fits the input too long for one command.
  tab.AddSystem(command.toUtf8().size() > NativeClient::kMaxCommandBytes
                    ? QStringLiteral("The message was not sent: it is too long.")
                    : QStringLiteral("The message was not sent."));
  return false;
}

void MainViewModel::SayNotConnected(ChatTab& tab) { tab.AddSystem(QStringLiteral("You are not connected.")); }

// Expects trimmed text that starts with a slash. "/Join Lobby One" gives the word "join" and the
// argument "Lobby One": only the word is lowercased, and the argument keeps its inner spaces.
void MainViewModel::RunSlashCommand(const QString& text) {
  const QString body = text.mid(1);
  const qsizetype space = body.indexOf(u' ');
  const QString word = (space < 0 ? body : body.left(space)).toLower();
  const QString arg = space < 0 ? QString() : body.mid(space + 1).trimmed();
  const QSharedPointer<ChatTab> reply = active_tab_ ? active_tab_ : tabs_.ServerTab();

  if (word == QStringLiteral("away")) {
    SetAway(true);
    reply->AddSystem(QStringLiteral("You are away."));
  } else if (word == QStringLiteral("back")) {
    SetAway(false);
    reply->AddSystem(QStringLiteral("You are back."));
  } else if (state_ != ConnectState::Connected &&
             (word == QStringLiteral("join") || word == QStringLiteral("me") || word == QStringLiteral("raw"))) {
    // Without a connection the text would go nowhere: say so instead of nothing.
    SayNotConnected(*reply);
  } else if (word == QStringLiteral("join")) {
    // Ignores case but needs the whole name; among channels of the same name the first in the
    // map's order wins. This only asks the server: the tab changes once OnUserMoved sees the own
    // client move.
    for (const auto& channel : server_tree_.Channels().Values()) {
      if (channel->DisplayName().compare(arg, Qt::CaseInsensitive) != 0) continue;
      client_->Send(QvCommand(QStringLiteral("joinchannel")).Set(QStringLiteral("cid"), channel->Id()).Serialize());
      return;
    }
    reply->AddSystem(QStringLiteral("No channel called '") + arg + QStringLiteral("'."));
  } else if (word == QStringLiteral("me")) {
    if (!arg.isEmpty()) SendChat(*reply, QStringLiteral("* ") + arg);
  } else if (word == QStringLiteral("raw")) {
    // Goes out as typed, without QvCommand's serializing, so any escaping is up to the user.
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
  // A client without a uid is known only by its id, and has no stored
  // conversation to ask for.
  const bool has_uid = !client.Uid.isEmpty();
  QSharedPointer<ChatTab> tab = has_uid ? tabs_.PrivateTab(client.Uid) : tabs_.UidlessPrivateTab(client.Id());
  if (!tab) {
    tab = QSharedPointer<ChatTab>::create(ChatTab::kPrivate);
    tab->PartnerUid = client.Uid;
    tab->PartnerClientId = client.Id();
    tab->SetTitle(client.DisplayName());
    // The tab must be in the list before the history reply is handled: OnHistory looks it up by
    // uid and drops the rows when there is none.
    tabs_.Add(tab);
    if (has_uid) {
      client_->Send(QvCommand(QStringLiteral("history"))
                        .Set(QStringLiteral("scope"), ChatTab::kPrivate)
                        .Set(QStringLiteral("partneruid"), client.Uid)
                        .Set(QStringLiteral("limit"), kHistoryLimit)
                        .Serialize());
    }
  }
  // A tab found by uid may still hold the id its partner had before reconnecting.
  tab->PartnerClientId = client.Id();
  return tab;
}

// A line from "A" to the user yields "A"; the user's own line to "B", echoed by the server, yields
// "B", so both sides of a conversation share one tab.
QString MainViewModel::PrivatePartnerOf(const QvCommand& event) const {
  const QString from_uid = TextOf(event, QStringLiteral("fromuid"));
  return IsOwnUid(from_uid) ? TextOf(event, QStringLiteral("targetuid")) : from_uid;
}

// An existing tab is looked up before the cap is checked, so open conversations go on when no new
// tab fits. OnChat recognises the server-tab fallback and marks the line as private.
QSharedPointer<MainViewModel::ChatTab> MainViewModel::PrivateTabFor(const QvCommand& event) {
  const QString partner = PrivatePartnerOf(event);
  if (partner.isEmpty()) return tabs_.ServerTab();
  if (auto found = tabs_.PrivateTab(partner)) return found;
  if (!tabs_.HasRoomForPrivateTab()) return tabs_.ServerTab();
  QSharedPointer<ClientNode> client;
  for (const auto& candidate : server_tree_.Clients().Values()) {
    if (candidate->Uid == partner) {
      client = candidate;
      break;
    }
  }
  auto tab = QSharedPointer<ChatTab>::create(ChatTab::kPrivate);
  tab->PartnerUid = partner;
  // Zero stands for a partner not in the client list. PartnerIdOf compares uids before it trusts
  // an id, so a later send still finds the partner once listed.
  tab->PartnerClientId = client ? client->Id() : 0;
  tab->SetTitle(client ? client->DisplayName() : TextOf(event, QStringLiteral("from"), 0, QStringLiteral("Private")));
  tabs_.Add(tab);
  return tab;
}

}  // namespace Quorvelle::App::ViewModels
