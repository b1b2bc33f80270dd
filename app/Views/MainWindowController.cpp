/*
 * Turns what the user does in the main window into commands to the server, changes to the settings
 * and calls on the view model. Handlers that need an answer open a dialog and return at once; the
 * rest of the work runs in the dialog's callback. Commands about a channel or client chosen before
 * a dialog carry a CommandTarget through to SendToTarget, while direct joins and channel creation
 * go straight to the client. CreateWindow has to run before dialogs can have an owner and before
 * the chat can be scrolled.
 */
#include "app/Views/MainWindowController.h"

#include <QTimer>

#include "app/Services/Settings/AppSettings.h"
#include "app/Services/Shared/AsciiText.h"
#include "app/Services/Shared/ServiceEndpoints.h"
#include "app/Themes/Theme.h"
#include "app/TreeActions/BanLength.h"
#include "app/Views/ConnectWindow.h"
#include "app/Views/OptionsWindow.h"
#include "interop/QvCommand.h"

namespace Quorvelle::App::Views {

namespace {

using Interop::QvCommand;
using Services::AppSettings;
using TreeActions::CommandTarget;
using TreeActions::SendToTarget;

// The second wording is used when the first entry could not be read as a number of seconds.
const QString kBanLengthPrompt = QStringLiteral("How many seconds? 0 means permanent.");
const QString kBanLengthAgainPrompt = QStringLiteral("Enter a whole number of seconds. 0 means permanent.");

QString Quoted(const QString& name) { return QLatin1Char('\'') + name + QLatin1Char('\''); }

// Used by the direct join and by the password dialog. The password field is set even when it is
// empty.
QvCommand JoinChannelCommand(uint64_t channelId, const QString& password) {
  QvCommand command(QStringLiteral("joinchannel"));
  command.Set(QStringLiteral("cid"), channelId).Set(QStringLiteral("password"), password);
  return command;
}

}  // namespace

MainWindowController::MainWindowController(ViewModels::MainViewModel& viewModel, QQmlEngine& engine, Dialogs& dialogs,
                                           QObject* parent)
    : MainWindowActions(parent), viewModel_(viewModel), engine_(engine), dialogs_(dialogs) {}

MainWindowController::~MainWindowController() = default;

// Returns null when the layout could not be built. The MainWindow object is kept even then, but no
// chat follower is made, so code that uses the follower has to test for it. The bookmarks menu is
// filled here because its labels start out empty.
QQuickWindow* MainWindowController::CreateWindow() {
  mainWindow_ = std::make_unique<MainWindow>(engine_, viewModel_, *this);
  window_ = mainWindow_->Window();
  if (window_ == nullptr) return nullptr;
  chatFollower_ = std::make_unique<ChatFollower>(*mainWindow_, viewModel_);
  RefreshBookmarksMenu();
  return window_;
}

void MainWindowController::AddServerLine(const QString& text) { viewModel_.ServerTab().AddSystem(text); }

// Sends at once, for callers that still hold the channel node. Joins that waited for a password go
// through SendToTarget instead.
void MainWindowController::Join(const Models::ChannelNode& channel, const QString& password) {
  viewModel_.Client().Send(JoinChannelCommand(channel.Id(), password).Serialize());
}

// --- Connections ------------------------------------------------------------

void MainWindowController::OnConnect() {
  // The closed callback frees this object; the parent covers the case that the controller goes
  // first.
  auto* window = new ConnectWindow(engine_, AppSettings::Current(), this);
  window->Show(window_, [this, window] {
    // Deletion waits for the event loop, so Result and AddToBookmarks can still be read below. The
    // target is copied because Result returns a reference into the window's form.
    window->deleteLater();
    const std::optional<Services::Bookmark> target = window->Result();
    if (!target) return;
    AppSettings& settings = AppSettings::Current();
    // Stored and saved before the attempt, so a server that cannot be reached is still remembered.
    // OnAddBookmark takes its data from this entry.
    settings.LastConnection = *target;
    if (window->AddToBookmarks()) {
      settings.Bookmarks.append(*target);
      RefreshBookmarksMenu();
    }
    settings.Save();
    // A failed connect reports itself in the server tab.
    viewModel_.Connect(*target);
  });
}

void MainWindowController::OnDisconnect() { viewModel_.Disconnect(QStringLiteral("leaving")); }

void MainWindowController::OnExit() {
  if (window_) window_->close();
}

// --- Sign-in ------------------------------------------------------------------

void MainWindowController::OnSignIn() {
  if (!Services::SignInServiceBase()) {
    AddServerLine(QStringLiteral("Sign-in is not available in this build."));
    return;
  }
  // The earlier attempt ends without a session and writes its own line.
  if (Services::Cancellation* previous = signInCancel_.data(); previous != nullptr) previous->Cancel();
  // Each attempt gets its own cancellation, and its callback captures that one. When an older
  // attempt ends late, it frees its own object and leaves the newer attempt's alone.
  auto* cancel = new Services::Cancellation(this);
  signInCancel_ = cancel;
  // The cancellation is also the timer's context, so a timeout still pending when the attempt ends
  // goes away with the object.
  QTimer::singleShot(signInTimeLimit_, cancel, &Services::Cancellation::Cancel);
  AddServerLine(QStringLiteral("Opening Steam sign-in in your browser..."));
  Services::SteamAuth::SignInAsync(
      *cancel, this,
      [this, cancel](std::optional<Services::SteamSession> session) {
        if (session) {
          viewModel_.SetSteam(session);
          AddServerLine(QStringLiteral("Signed in as ") + session->Name + QLatin1Char('.'));
        } else {
          AddServerLine(QStringLiteral("Sign-in did not complete."));
        }
        // Reached with or without a session, so each finished attempt releases its cancellation.
        cancel->deleteLater();
      },
      signInOptions_);
}

void MainWindowController::OnSignOut() {
  Services::SteamAuth::Clear();
  viewModel_.SetSteam(std::nullopt);
  AddServerLine(QStringLiteral("Signed out of Steam."));
}

// --- Toggles ------------------------------------------------------------------

void MainWindowController::OnToggleMicrophone() { viewModel_.SetMicrophoneMuted(!viewModel_.MicrophoneMuted()); }

void MainWindowController::OnToggleSpeakers() { viewModel_.SetSpeakersMuted(!viewModel_.SpeakersMuted()); }

void MainWindowController::OnToggleAway() { viewModel_.SetAway(!viewModel_.Away()); }

void MainWindowController::OnToggleTheme() {
  AppSettings& settings = AppSettings::Current();
  // The comparison ignores letter case, and whatever is not dark counts as light: "dark" switches
  // to "Light", while "Light" or an unknown value switches to "Dark".
  const QString theme =
      Services::EqualsIgnoringAsciiCase(settings.Theme, u"Dark") ? QStringLiteral("Light") : QStringLiteral("Dark");
  settings.Theme = theme;
  Themes::Theme::Instance().ApplyTheme(theme);
  settings.Save();
}

// --- Options, updates, About ----------------------------------------------------

void MainWindowController::OnOptions() {
  // Frees itself on closing, as the connect window does.
  auto* window = new OptionsWindow(engine_, viewModel_, this);
  window->Show(window_, [window] { window->deleteLater(); });
}

void MainWindowController::OnCheckUpdates() {
  // Without an update host there is nothing to ask, so the user is told so and no check starts.
  if (!Services::UpdateHostBase()) {
    dialogs_.Message(window_, QStringLiteral("Updates"), QStringLiteral("Updates are not configured in this build."),
                     [] {});
    return;
  }
  Services::Updater::CheckAsync(this, [this](std::optional<Services::UpdateInfo> update) {
    if (!update) {
      dialogs_.Message(window_, QStringLiteral("Updates"),
                       QStringLiteral("You are on ") + Interop::NativeClient::Version() +
                           QStringLiteral("; no newer build is published."),
                       [] {});
      return;
    }
    viewModel_.Sounds().Play(QStringLiteral("update"));
    // Nothing is applied until the user agrees. The callback holds its own copy of the update
    // info, because the optional is gone by the time the answer comes.
    dialogs_.Confirm(
        window_, QStringLiteral("Update available"),
        QStringLiteral("Version ") + update->Version + QStringLiteral(" is available. Download and restart now?"),
        [this, info = *update](bool confirmed) {
          if (!confirmed) return;
          Services::Updater::ApplyAsync(
              info, this,
              [this](bool applied) {
                // Success closes the window the same way as the Exit item; on failure the program
                // stays open and says so.
                if (applied) {
                  OnExit();
                } else {
                  dialogs_.Message(window_, QStringLiteral("Updates"),
                                   QStringLiteral("The update could not be applied."), [] {});
                }
              },
              updateOptions_);
        });
  });
}

void MainWindowController::OnAbout() {
  // Line breaking may split a word between two plus signs; the word joiner
  // (U+2060) between them keeps the language's name on one line.
  dialogs_.Message(
      window_, QStringLiteral("About Quorvelle"),
      QStringLiteral("Quorvelle ") + Interop::NativeClient::Version() +
          QStringLiteral("\n\nVoice chat with stored text chat. The protocol is encrypted UDP built on libsodium, "
                         "the audio is Opus played and captured through SDL2, the server is a program of its own "
                         "that speaks this protocol, and this interface is C+\u2060+20 with Qt Quick.\n\n"
                         "The server is configured from its own console: run it and type 'help'."),
      [] {});
}

// --- Tree and context menu ------------------------------------------------------

void MainWindowController::OnTreeDoubleTapped(TreeNode* node) {
  // The node's type decides. Whatever is not a channel goes on to OnOpenPrivateChat, which ignores
  // nodes that are not clients.
  if (const auto* channel = qobject_cast<const Models::ChannelNode*>(node)) {
    Join(*channel, QString());
    return;
  }
  OnOpenPrivateChat(node);
}

void MainWindowController::OnOpenPrivateChat(TreeNode* node) {
  auto* client = qobject_cast<Models::ClientNode*>(node);
  // A null node ends here too, since casting null gives null. The user's own entry opens no
  // private chat.
  if (client == nullptr || client->IsSelf()) return;
  viewModel_.SetActiveTab(viewModel_.TabForUser(*client).get());
  // The user opened it to write.
  if (mainWindow_) mainWindow_->FocusChatInput();
}

void MainWindowController::OnMuteClient(TreeNode* node) {
  auto* client = qobject_cast<Models::ClientNode*>(node);
  if (client == nullptr) return;
  viewModel_.SetLocallyMuted(*client, !client->LocallyMuted());
}

void MainWindowController::OnJoinChannel(TreeNode* node) {
  const auto* channel = qobject_cast<const Models::ChannelNode*>(node);
  if (channel == nullptr) return;
  // An open channel needs no password, and an admin is not asked for one; both join with an empty
  // password.
  if (!channel->HasPassword() || viewModel_.IsAdmin()) {
    Join(*channel, QString());
    return;
  }
  // The tree can change while the dialog is open, so the callback keeps this value and not the
  // node pointer, which may dangle by then. The kick, ban, rename and delete handlers do the same.
  const CommandTarget target = CommandTarget::Of(*channel);
  dialogs_.Input(window_, QStringLiteral("Channel password"),
                 Quoted(target.name) + QStringLiteral(" needs a password."), QString(), true,
                 [this, target](std::optional<QString> password) {
                   // Only a cancelled dialog stops the join; an empty password is still sent.
                   if (!password) return;
                   SendToTarget(viewModel_, target, JoinChannelCommand(target.id, *password));
                 });
}

void MainWindowController::OnKick(TreeNode* node) {
  const auto* client = qobject_cast<const Models::ClientNode*>(node);
  if (client == nullptr) return;
  const CommandTarget target = CommandTarget::Of(*client);
  dialogs_.Input(window_, QStringLiteral("Kick"), QStringLiteral("Reason for kicking ") + target.name, QString(), false,
                 [this, target](std::optional<QString> reason) {
                   // A reason is optional: an empty one is sent, and only cancelling calls off the
                   // kick.
                   if (!reason) return;
                   QvCommand command(QStringLiteral("kick"));
                   command.Set(QStringLiteral("clid"), target.id).Set(QStringLiteral("reason"), *reason);
                   SendToTarget(viewModel_, target, command);
                 });
}

void MainWindowController::OnBan(TreeNode* node) {
  const auto* client = qobject_cast<const Models::ClientNode*>(node);
  if (client == nullptr) return;
  const CommandTarget target = CommandTarget::Of(*client);
  dialogs_.Input(window_, QStringLiteral("Ban"), QStringLiteral("Reason for banning ") + target.name, QString(), false,
                 [this, target](std::optional<QString> reason) {
                   // Goes on to a second dialog for the length. That one starts with "0", which
                   // its prompt calls permanent, so accepting it unchanged asks for a permanent
                   // ban.
                   if (reason) AskBanLength(target, *reason, kBanLengthPrompt, QStringLiteral("0"));
                 });
}

// Repeats itself until the entry parses or the user cancels. Each round opens a new dialog and
// returns, so repeated wrong entries do not deepen the call stack.
void MainWindowController::AskBanLength(const CommandTarget& target, const QString& reason, const QString& prompt,
                                        const QString& typed) {
  // Target and reason are captured by value; the references passed in belong to the previous
  // dialog's callback and do not last until the answer.
  dialogs_.Input(window_, QStringLiteral("Ban length"), prompt, typed, false,
                 [this, target, reason](std::optional<QString> length) {
                   if (!length) return;
                   const std::optional<int64_t> seconds = TreeActions::ParseBanSeconds(*length);
                   if (!seconds) {
                     // The rejected text is put back as typed, so the user can correct it instead
                     // of starting over.
                     AskBanLength(target, reason, kBanLengthAgainPrompt, *length);
                     return;
                   }
                   QvCommand command(QStringLiteral("ban"));
                   command.Set(QStringLiteral("clid"), target.id)
                       .Set(QStringLiteral("reason"), reason)
                       .Set(QStringLiteral("seconds"), *seconds);
                   SendToTarget(viewModel_, target, command);
                 });
}

void MainWindowController::OnCreateChannel() {
  // Without a connection no dialog opens, as the command would have nowhere to go.
  if (viewModel_.State() != Interop::ConnectState::Connected) return;
  dialogs_.Input(window_, QStringLiteral("Create channel"), QStringLiteral("Channel name"), QString(), false,
                 [this](std::optional<QString> name) {
                   // A name of blanks alone trims to nothing and counts as cancelled.
                   if (!name || name->trimmed().isEmpty()) return;
                   dialogs_.Input(
                       window_, QStringLiteral("Create channel"), QStringLiteral("Topic (optional)"), QString(), false,
                       [this, name = name->trimmed()](std::optional<QString> topic) {
                         // Cancelling at the topic abandons the whole channel, while an empty
                         // topic is accepted.
                         if (!topic) return;
                         QvCommand command(QStringLiteral("createchannel"));
                         command.Set(QStringLiteral("name"), name).Set(QStringLiteral("topic"), topic->trimmed());
                         // No existing node is involved, so there is no target to carry and the
                         // command goes straight to the client.
                         viewModel_.Client().Send(command.Serialize());
                       });
                 });
}

void MainWindowController::OnRenameChannel(TreeNode* node) {
  const auto* channel = qobject_cast<const Models::ChannelNode*>(node);
  if (channel == nullptr) return;
  const CommandTarget target = CommandTarget::Of(*channel);
  // The entry starts with the current name. Accepting it unedited still sends the command.
  dialogs_.Input(window_, QStringLiteral("Rename channel"), QStringLiteral("New name"), target.name, false,
                 [this, target](std::optional<QString> name) {
                   if (!name || name->trimmed().isEmpty()) return;
                   QvCommand command(QStringLiteral("renamechannel"));
                   command.Set(QStringLiteral("cid"), target.id).Set(QStringLiteral("name"), name->trimmed());
                   SendToTarget(viewModel_, target, command);
                 });
}

void MainWindowController::OnDeleteChannel(TreeNode* node) {
  const auto* channel = qobject_cast<const Models::ChannelNode*>(node);
  if (channel == nullptr) return;
  const CommandTarget target = CommandTarget::Of(*channel);
  // Closing the dialog, or failing to build it, arrives as false, so only a pressed "Yes" deletes
  // the channel.
  dialogs_.Confirm(
      window_, QStringLiteral("Delete channel"),
      QStringLiteral("Delete ") + Quoted(target.name) + QStringLiteral("? Anyone inside will be moved out."),
      [this, target](bool confirmed) {
        if (!confirmed) return;
        QvCommand command(QStringLiteral("deletechannel"));
        command.Set(QStringLiteral("cid"), target.id);
        SendToTarget(viewModel_, target, command);
      });
}

// --- Chat and bookmarks ---------------------------------------------------------

bool MainWindowController::OnChatKeyDown(int key, int modifiers) {
  // Key_Return is the main key and Key_Enter the one on the keypad. False leaves the key to the
  // input box.
  if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
  // Only the Shift bit is tested. Keypad Enter arrives with the keypad modifier set and still
  // sends, as does Ctrl+Enter; Shift+Enter goes to the box.
  if (Qt::KeyboardModifiers::fromInt(static_cast<unsigned>(modifiers)).testFlag(Qt::ShiftModifier)) return false;
  SendDraft();
  return true;
}

void MainWindowController::OnSendChat() { SendDraft(); }

// Shared by the key and the button, so both bring the view to the end after sending, even if the
// user had scrolled up. The follower is null until CreateWindow has succeeded.
void MainWindowController::SendDraft() {
  viewModel_.SendDraft();
  if (chatFollower_) chatFollower_->ScrollToEnd();
}

// Keeps the labels in the order of the saved list, because OnOpenBookmark uses the menu position
// as an index into it. Call this after each change to the bookmarks, or the menu and the list
// drift apart.
void MainWindowController::RefreshBookmarksMenu() {
  QStringList labels;
  for (const Services::Bookmark& bookmark : AppSettings::Current().Bookmarks) labels << bookmark.ToString();
  SetBookmarkLabels(labels);
}

void MainWindowController::OnOpenBookmark(int index) {
  const QList<Services::Bookmark>& bookmarks = AppSettings::Current().Bookmarks;
  // With three bookmarks, 0 to 2 pass, while -1 and 3 are ignored.
  if (index < 0 || index >= bookmarks.size()) return;
  // A copy: connecting may not change the saved entry, and the list may
  // change meanwhile.
  const Services::Bookmark bookmark = bookmarks[index];
  viewModel_.Connect(bookmark);
}

void MainWindowController::OnAddBookmark() {
  // Copied when the dialog opens, so the bookmark describes the server whose host was offered as
  // the name, even if the last connection changes before the answer.
  const Services::Bookmark source = AppSettings::Current().LastConnection;
  dialogs_.Input(window_, QStringLiteral("Add bookmark"), QStringLiteral("Name for this bookmark"), source.Host, false,
                 [this, source](std::optional<QString> label) {
                   // An empty label is accepted; only cancelling adds nothing.
                   if (!label) return;
                   Services::Bookmark bookmark;
                   bookmark.Label = *label;
                   bookmark.Host = source.Host;
                   bookmark.Port = source.Port;
                   bookmark.Nickname = source.Nickname;
                   bookmark.ServerPassword = source.ServerPassword;
                   AppSettings& settings = AppSettings::Current();
                   settings.Bookmarks.append(bookmark);
                   settings.Save();
                   // Runs after the append, so the new entry appears in the menu at its own index.
                   RefreshBookmarksMenu();
                 });
}

}  // namespace Quorvelle::App::Views
