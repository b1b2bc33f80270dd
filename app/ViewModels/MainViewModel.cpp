/*
 * Drives one native client from a timer and turns what it reports into properties, a server tree
 * and chat tabs. Each Pump handles a bounded batch of events while the tree and the tabs hold back
 * their changes, then publishes them in a fixed order and samples ping, input level and
 * transmission. Mute and away setters act only on a changed value and end in SendStatus, which
 * sends nothing unless connected. Connect and Disconnect both go through Reset, which empties what
 * belonged to the previous server.
 */
#include "app/ViewModels/MainViewModel.h"

#include <QMetaProperty>
#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "app/Models/DisplayText.h"
#include "app/Services/Shared/Notices.h"
#include "app/Services/Shared/ServerAddress.h"
#include "app/Services/SignIn/SteamAuth.h"
#include "interop/NativeApi.h"
#include "interop/NativeMethods.h"

namespace Quorvelle::App::ViewModels {

using Interop::NativeApi;
using Interop::NativeMethods;
using Services::AppSettings;

namespace {

constexpr int kNativeLogLevel = 2;

// A file in the settings folder; none when the folder cannot be made (the
// native side then gets no path and reports the failure its own way).
Interop::OptionalText SettingsFile(const QString& name, const QString& folder) {
  if (folder.isEmpty()) return std::nullopt;
  return folder + u'/' + name;
}

// Loads or makes the identity in the settings folder; empty, or why there is
// none (the native side names the file and the system's reason).
QString LoadIdentity(const QString& folder) {
  // An empty folder means there is none: Create and Connect both turn a missing DirectoryPath into
  // an empty string.
  if (folder.isEmpty()) return QStringLiteral("the settings folder is unavailable");
  if (NativeMethods::IdentityLoad(SettingsFile(QStringLiteral("identity.txt"), folder)) == 1) return {};
  return Interop::NativeClient::LastError();
}

}  // namespace

// The identity is loaded before the view model is built, because the constructor reads the uid
// from the native side. A missing folder or identity only leaves a notice, which the constructor
// shows through TakeNotices; null is returned only when the native client cannot be created.
std::unique_ptr<MainViewModel> MainViewModel::Create(QString* error) {
  QString folder_error;
  const QString folder = AppSettings::DirectoryPath(&folder_error).value_or(QString());
  if (folder.isEmpty())
    Services::Notices::Add(QStringLiteral("The settings folder is unavailable: %1").arg(folder_error));
  NativeMethods::SetLogFile(SettingsFile(QStringLiteral("client.log"), folder), kNativeLogLevel);
  // Shown after the start line; each connect tries the load again.
  if (const QString problem = LoadIdentity(folder); !problem.isEmpty())
    Services::Notices::Add(QStringLiteral("There is no identity: %1").arg(problem));
  auto client = NativeClient::Create(error);
  if (!client) return nullptr;
  return std::make_unique<MainViewModel>(std::move(client));
}

// The parameter is moved from in the first initializer, so sounds_ has to be built from the member
// client_. Members are initialized in the order of their declaration, so client_ must stay
// declared before sounds_.
MainViewModel::MainViewModel(std::unique_ptr<NativeClient> client, QObject* parent)
    : client_(std::move(client)),
      own_uid_(NativeClient::IdentityUid()),
      sounds_(*client_),
      status_text_(QStringLiteral("Not connected")),
      server_name_(QStringLiteral("Quorvelle")),
      steam_(Services::SteamAuth::Load()),
      show_timestamps_(AppSettings::Current().ShowTimestamps) {
  setParent(parent);
  ApplyAudioSettings();
  connect(&server_tree_, &ServerTreeState::SelectionChanged, this, [this] {
    OnPropertyChanged("SelectedNode");
    OnPropertyChanged("SelectedChannel");
    OnPropertyChanged("SelectedUser");
    OnPropertyChanged("InfoTitle");
    OnPropertyChanged("InfoLines");
  });
  // The panel shows the node's own texts, so a change to the node is a
  // change to the panel.
  connect(&server_tree_, &ServerTreeState::SelectedNodeEdited, this, [this] {
    OnPropertyChanged("InfoTitle");
    OnPropertyChanged("InfoLines");
  });
  // A rebuild can alter the user counts among the lines but not which node is selected, so only
  // the lines are announced.
  connect(&server_tree_, &ServerTreeState::Rebuilt, this, [this] { OnPropertyChanged("InfoLines"); });
  // Both fields are set together and without a signal: nothing can be connected yet, and equal
  // values keep the next ShowActiveTab from announcing a change that did not happen.
  active_tab_ = tabs_.ServerTab();
  shown_active_tab_ = active_tab_;
  active_tab_->AddSystem(
      QStringLiteral("Quorvelle ") + NativeClient::Version() +
      (own_uid_.isEmpty() ? QStringLiteral(".") : QStringLiteral(". Your id is ") + own_uid_ + u'.'));
  TakeNotices();

  pump_timer_.setInterval(kPumpIntervalMs);
  connect(&pump_timer_, &QTimer::timeout, this, &MainViewModel::Pump);
  pump_timer_.start();
}

MainViewModel::~MainViewModel() { pump_timer_.stop(); }

// --- Properties ---------------------------------------------------------------

// Often built from a server's text; only ever shown, in one line.
void MainViewModel::SetStatusText(const QString& value) {
  // Any new status drops the held status_error_, even when the text itself stays the same.
  status_error_.clear();
  SetField(status_text_, Models::DisplayText::OneLine(value), "StatusText");
}

void MainViewModel::SetServerName(const QString& value) { SetField(server_name_, value, "ServerName"); }

void MainViewModel::SetActiveTab(ChatTab* tab) { SetActive(tabs_.Holder(tab)); }

// Switches the tab at once for the code here, but tells the view only when the tabs are not held.
// During a pump the tab may change several times; ShowActiveTab then compares the last one with
// the tab last shown and announces at most one change.
void MainViewModel::SetActive(QSharedPointer<ChatTab> tab) {
  if (tab == active_tab_) return;
  active_tab_ = std::move(tab);
  if (!tabs_.Held()) ShowActiveTab();
  if (active_tab_ && active_tab_->HasUnread()) active_tab_->SetHasUnread(false);
}

void MainViewModel::ShowActiveTab() {
  if (shown_active_tab_ == active_tab_) return;
  shown_active_tab_ = active_tab_;
  OnPropertyChanged("ActiveTab");
}

void MainViewModel::SetDraft(const QString& value) { SetField(draft_, value, "Draft"); }

void MainViewModel::SetSteam(std::optional<Services::SteamSession> session) {
  steam_ = std::move(session);
  OnPropertyChanged("Steam");
  OnPropertyChanged("IsSignedIn");
  OnPropertyChanged("SteamName");
  OnPropertyChanged("SignInText");
}

QVariant MainViewModel::SteamValue() const { return steam_ ? QVariant::fromValue(*steam_) : QVariant(); }

// The properties announced here are all worked out from state_: the ping text is empty and the
// level 0 unless connected, so both can change without a new ping or level.
void MainViewModel::SetState(ConnectState value) {
  if (!SetField(state_, value, "State")) return;
  OnPropertyChanged("IsConnected");
  OnPropertyChanged("ConnectionText");
  OnPropertyChanged("PingText");
  OnPropertyChanged("InputLevelPercent");
}

void MainViewModel::SetPing(int value) {
  // The text is empty while not connected, so a new figure alone does not change it then; SetState
  // announces it when the state changes.
  if (SetField(ping_, value, "Ping") && IsConnected()) OnPropertyChanged("PingText");
}

void MainViewModel::SetInputLevel(float value) {
  if (SetField(input_level_, value, "InputLevel") && IsConnected()) OnPropertyChanged("InputLevelPercent");
}

void MainViewModel::SetMicrophoneMuted(bool value) {
  // Leaving here on an unchanged value keeps the sound from playing and the status from being sent
  // a second time.
  if (!SetField(microphone_muted_, value, "MicrophoneMuted")) return;
  NativeApi::Current().audio_set_input_muted(client_->Handle(), value ? 1 : 0);
  sounds_.Play(value ? QStringLiteral("muted") : QStringLiteral("unmuted"));
  SendStatus();
}

void MainViewModel::SetSpeakersMuted(bool value) {
  if (!SetField(speakers_muted_, value, "SpeakersMuted")) return;
  NativeApi::Current().audio_set_output_muted(client_->Handle(), value ? 1 : 0);
  SendStatus();
}

void MainViewModel::SetAway(bool value) {
  if (SetField(away_, value, "Away")) SendStatus();
}

void MainViewModel::SetIsAdmin(bool value) { SetField(is_admin_, value, "IsAdmin"); }

void MainViewModel::SetCanSpeak(bool value) { SetField(can_speak_, value, "CanSpeak"); }

void MainViewModel::SetCanCreateChannel(bool value) { SetField(can_create_channel_, value, "CanCreateChannel"); }

void MainViewModel::SetShowTimestamps(bool value) { SetField(show_timestamps_, value, "ShowTimestamps"); }

QString MainViewModel::SteamName() const {
  if (!steam_ || steam_->Name.isNull()) return QStringLiteral("Not signed in");
  return Models::DisplayText::OneLine(steam_->Name);
}

QString MainViewModel::SignInText() const {
  return steam_ ? QStringLiteral("Steam: ") + Models::DisplayText::OneLine(steam_->Name)
                : QStringLiteral("Sign in with Steam");
}

QString MainViewModel::ConnectionText() const {
  switch (state_) {
    case ConnectState::Connecting:
      return QStringLiteral("Connecting...");
    case ConnectState::Connected:
      return QStringLiteral("Connected");
    default:
      return QStringLiteral("Disconnected");
  }
}

QString MainViewModel::PingText() const {
  // While connecting the native ping is its first guess, and after a loss the
  // last figure of a connection that no longer exists.
  return IsConnected() ? QStringLiteral("ping %1 ms").arg(ping_) : QString();
}

double MainViewModel::InputLevelPercent() const {
  if (!IsConnected()) return 0.0;
  // Maps -60 dB to 0 and 0 dB to 100: a level of -15 gives 45 / 60 * 100 = 75.
  const double percent = (static_cast<double>(input_level_) + 60.0) / 60.0 * 100.0;
  // NaN is tested first because it compares false with both bounds and would pass through the
  // clamp; minus infinity is simply held at 0.
  return std::isnan(percent) ? 0.0 : std::clamp(percent, 0.0, 100.0);
}

MainViewModel::ChannelNode* MainViewModel::SelectedChannel() const {
  // The cast gives null both when nothing is selected and when the selected node is of another
  // kind, which lets InfoLines try one kind after the other.
  return qobject_cast<ChannelNode*>(SelectedNode());
}

MainViewModel::ClientNode* MainViewModel::SelectedUser() const { return qobject_cast<ClientNode*>(SelectedNode()); }

// Looks the own node up by client id each time rather than keeping it, so the answer follows the
// tree; null while the tree has no such client.
QSharedPointer<MainViewModel::ClientNode> MainViewModel::Self() const {
  return server_tree_.Clients().Find(client_->ClientId());
}

uint64_t MainViewModel::CurrentChannelId() const {
  const auto self = Self();
  return self ? self->ChannelId : 0;
}

// Compares the own node and its channel with those last announced, so it can be called after any
// change to the tree and signals only real differences.
void MainViewModel::RefreshSelf() {
  const auto self = Self();
  if (self != last_self_) {
    last_self_ = self;
    // The pump lights the own node only when the transmitting flag changes,
    // so a node made anew (a user list, a reconnect) starts from the flag.
    if (self) self->SetIsTalking(was_transmitting_);
    OnPropertyChanged("Self");
  }
  // Checked apart from the node: a move to another channel keeps the same node, and a lost node
  // counts as channel 0.
  const uint64_t channel_id = self ? self->ChannelId : 0;
  if (channel_id != last_channel_id_) {
    last_channel_id_ = channel_id;
    OnPropertyChanged("CurrentChannelId");
  }
}

QString MainViewModel::InfoTitle() const {
  return SelectedNode() ? SelectedNode()->ShownName() : QStringLiteral("Nothing selected");
}

// Builds the lines afresh from the selected node on each call; with nothing selected the list is
// empty. Because nothing is cached, the panel is only as current as the InfoLines signals sent
// when the selection, the node or the tree changes.
QStringList MainViewModel::InfoLines() const {
  using Models::DisplayText::Message;
  using Models::DisplayText::OneLine;
  QStringList lines;
  if (const auto* client = SelectedUser()) {
    lines << (client->IsAdminUser() ? QStringLiteral("Admin") : QStringLiteral("User"));
    lines << QStringLiteral("Id: ") + OneLine(client->Uid);
    if (!client->CanSpeak()) lines << QStringLiteral("Not allowed to speak");
    if (const QString status = client->StatusText(); !status.isEmpty()) lines << status;
  } else if (const auto* channel = SelectedChannel()) {
    if (!channel->Topic().isEmpty()) lines << OneLine(channel->Topic());
    // With 3 users and a limit of 10 the line reads "3 of 10 here"; a limit of 0 or below counts
    // as none and gives "3 here".
    if (channel->MaxClients() > 0) {
      lines << QStringLiteral("%1 of %2 here").arg(channel->ClientCount()).arg(channel->MaxClients());
    } else {
      lines << QStringLiteral("%1 here").arg(channel->ClientCount());
    }
    if (channel->HasPassword()) lines << QStringLiteral("Password protected");
  } else if (const auto* server = qobject_cast<const ServerNode*>(SelectedNode())) {
    lines << server->SlotText() + QStringLiteral(" connected");
    if (!server->WelcomeMessage().isEmpty()) lines << Message(server->WelcomeMessage());
    lines << (is_admin_ ? QStringLiteral("You are an admin") : QStringLiteral("You are a user"));
  }
  return lines;
}

// --- Operations ---------------------------------------------------------------

bool MainViewModel::Connect(const Services::Bookmark& bookmark) {
  // Disconnect returns early, without a reset, when the client is already disconnected. The Reset
  // that follows therefore clears the tree and tabs left over from a connection that was lost.
  Disconnect(QStringLiteral("switching servers"));
  Reset();
  const QString address = Services::ShownServerAddress(bookmark.Host, bookmark.Port);
  tabs_.ServerTab()->AddSystem(QStringLiteral("Connecting to ") + address + QStringLiteral("..."));
  SetStatusText(QStringLiteral("Connecting to ") + address);
  if (own_uid_.isEmpty()) {
    // The disk may have room again, or the file in the way may be gone.
    QString folder_error;
    const QString problem = LoadIdentity(AppSettings::DirectoryPath(&folder_error).value_or(QString()));
    if (!problem.isEmpty()) {
      // Without a folder the reason reads "the settings folder is unavailable: " followed by the
      // folder's own error.
      const QString reason = folder_error.isEmpty() ? problem : problem + QStringLiteral(": ") + folder_error;
      tabs_.ServerTab()->AddSystem(QStringLiteral("Could not connect: there is no identity: ") + reason);
      SetStatusText(QStringLiteral("Connection failed"));
      return false;
    }
    own_uid_ = NativeClient::IdentityUid();
  }
  // Handed over before each attempt, so signing in or out since the last one takes effect; the
  // token is empty when signed out.
  NativeMethods::ClientSetTicket(client_->Handle(), steam_ ? steam_->Token : QString());
  // The Steam name goes before the bookmark's nickname, which is used when nobody is signed in or
  // the Steam name is empty.
  const QString nickname = steam_ && !steam_->Name.isEmpty() ? steam_->Name : bookmark.Nickname;
  if (client_->Handle() != nullptr && NativeMethods::ClientConnect(client_->Handle(), bookmark.Host, bookmark.Port,
                                                                   nickname, bookmark.ServerPassword) == 1) {
    // The status text stays at "Connecting to ..." here; a true result does not mean that the
    // connection is up.
    return true;
  }
  tabs_.ServerTab()->AddSystem(QStringLiteral("Could not connect: ") + NativeClient::LastError());
  SetStatusText(QStringLiteral("Connection failed"));
  return false;
}

void MainViewModel::Disconnect(const QString& reason) {
  // When already disconnected nothing is reset, so the tabs and the status text left by a lost
  // connection stay readable.
  if (client_->State() == ConnectState::Disconnected) return;
  if (client_->Handle() != nullptr) NativeMethods::ClientDisconnect(client_->Handle(), reason);
  Reset();
  SetStatusText(QStringLiteral("Not connected"));
}

// Clears what belongs to one server and leaves the server tab with its lines. The muted and away
// flags are not touched, so they carry over to the next connection.
void MainViewModel::Reset() {
  // Dropped before the tree is cleared; otherwise the next pump would go on adding the old
  // server's rows.
  pending_list_.reset();
  server_tree_.Clear();
  server_tree_.Root().SetRosterMayBeStale(false);
  SetIsAdmin(false);
  // The next connection's ids belong to other people.
  for (const uint16_t id : std::as_const(locally_muted_ids_)) ForgetLocalMute(id);
  locally_muted_ids_.clear();
  // The next own node is lit by the next change the pump sees.
  was_transmitting_ = false;
  tabs_.RemoveAllButServer();
  SetActive(tabs_.ServerTab());
  // Comes after the tree is cleared, so the lookup misses and the loss of the own node and channel
  // is announced.
  RefreshSelf();
}

void MainViewModel::Pump() {
  // Lives until Pump returns, so it spans every event handled in this tick.
  const Services::Sounds::Tick sound_tick(sounds_);
  server_tree_.Hold();
  // A tick's lines reach each tab's view as one insertion (and one removal
  // once the tab is full), and its tab changes as the tabs and the active
  // tab it leaves.
  tabs_.Hold();
  // Cleared for each tick, so a value left by the last one does not reach Release below.
  list_end_was_heavy_ = false;
  // A list left unfinished goes on first, and its rows count against this tick's budget.
  qsizetype rows = pending_list_ ? ContinueList() : 0;
  // Handling stops after kEventsPerTick events, once kRowsPerTick rows are spent, or when a list
  // is left pending, since later events must not overtake it. The budget is checked before each
  // poll, so the last event may go past it.
  for (int handled = 0; handled < kEventsPerTick && rows < kRowsPerTick && !pending_list_; ++handled) {
    const auto event = client_->Poll(kRowsPerTick);
    if (!event) break;
    // Counted before handling, so an event that throws still uses up its share of the tick.
    rows += event->Rows.size();
    QString failure;
    try {
      Handle(*event);
      continue;
    } catch (const std::exception& error) {
      // Failures are caught per event: one bad event costs a line in the server tab, the next is
      // still handled, and the holds taken above are always released.
      failure = QString::fromUtf8(error.what());
    } catch (...) {
      failure = QStringLiteral("unknown failure");
    }
    tabs_.ServerTab()->AddSystem(QStringLiteral("Error handling ") + event->Name + QStringLiteral(": ") + failure);
  }
  server_tree_.Release(!list_end_was_heavy_);
  // Taken while the tabs are still held, so the notices go in with the tick's other lines.
  TakeNotices();
  // The view shows its tab before the tick's lines go in: a reader hears
  // the lines of the tab shown.
  tabs_.ShowArrivals();
  // SetActive kept quiet while the tabs were held, so the change of tab has to be announced here.
  ShowActiveTab();
  tabs_.Release();
  // The strip's shown tab may be among the dropped ones: the view moves off
  // it first.
  tabs_.ShowDepartures();

  // Tested after the events, so a disconnection handled in this tick already stops the sampling.
  if (state_ == ConnectState::Disconnected) return;
  SetPing(client_->Ping());
  SetInputLevel(client_->InputLevelDb());
  const bool transmitting = client_->IsTransmitting();
  // Only a change touches the own node; RefreshSelf copies the kept flag to a node that appears in
  // between.
  if (transmitting != was_transmitting_) {
    was_transmitting_ = transmitting;
    if (const auto self = Self()) self->SetIsTalking(transmitting);
  }
}

void MainViewModel::TakeNotices() {
  for (const QString& notice : Services::Notices::TakeAll()) tabs_.ServerTab()->AddSystem(notice);
}

// Pushes every stored audio setting to the engine, changed or not. Muting is not among them: it
// lives in the view model and goes out through its setters.
void MainViewModel::ApplyAudioSettings() {
  const AppSettings& settings = AppSettings::Current();
  qv_client* handle = client_->Handle();
  // An empty id is passed too: it is how a return to the system default
  // reaches the engine.
  NativeMethods::AudioSetInputDevice(handle, settings.InputDeviceId);
  NativeMethods::AudioSetOutputDevice(handle, settings.OutputDeviceId);
  const NativeApi& api = NativeApi::Current();
  api.audio_set_input_mode(handle, static_cast<int>(settings.InputMode));
  api.audio_set_vad_threshold_db(handle, settings.VadThresholdDb);
  api.audio_set_input_volume(handle, settings.InputVolume);
  api.audio_set_output_volume(handle, settings.OutputVolume);
}

void MainViewModel::ApplySavedSettings() {
  ApplyAudioSettings();
  SetShowTimestamps(AppSettings::Current().ShowTimestamps);
}

// Carries all three flags whichever one changed: with only the microphone muted it holds mic_muted
// 1, speakers_muted 0 and away 0.
MainViewModel::QvCommand MainViewModel::StatusCommand() const {
  const auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
  QvCommand status(QStringLiteral("setstatus"));
  status.Set(QStringLiteral("mic_muted"), flag(microphone_muted_))
      .Set(QStringLiteral("speakers_muted"), flag(speakers_muted_))
      .Set(QStringLiteral("away"), flag(away_));
  return status;
}

void MainViewModel::SendStatus() {
  if (state_ == ConnectState::Connected) client_->Send(StatusCommand().Serialize());
}

void MainViewModel::Shutdown() {
  // Stopped first, so no further tick handles events while the client is being closed.
  pump_timer_.stop();
  // A raise would keep the process hashing on after the window is gone.
  identity_raiser_.Stop();
  AppSettings::Current().Save();
  Disconnect(QStringLiteral("client closing"));
}

void MainViewModel::Dispose() {
  // Pump polls the client, so the timer has to stop before the client is disposed of.
  pump_timer_.stop();
  client_->Dispose();
}

// Keeps three places in step: the node's flag for display, the id set, and the native mute. The
// set is what lets Reset lift the mutes after the nodes have gone from the tree.
void MainViewModel::SetLocallyMuted(ClientNode& client, bool muted) {
  client.SetLocallyMuted(muted);
  if (muted) {
    locally_muted_ids_.insert(client.Id());
  } else {
    locally_muted_ids_.remove(client.Id());
  }
  NativeApi::Current().audio_set_client_muted(client_->Handle(), client.Id(), muted ? 1 : 0);
}

// Lifts only the native mute and leaves locally_muted_ids_ alone, because Reset calls this while
// walking that set.
void MainViewModel::ForgetLocalMute(uint16_t id) {
  NativeApi::Current().audio_set_client_muted(client_->Handle(), id, 0);
}

bool MainViewModel::IsOwnUid(const QString& uid) const {
  // Without an identity own_uid_ is empty too, and an empty uid would then match it.
  if (uid.isEmpty()) return false;
  // A signed-in user has two ids: with a SteamId of 42, "steam:42" counts as own beside the
  // identity's uid.
  return uid == own_uid_ || (steam_ && uid == QStringLiteral("steam:") + steam_->SteamId);
}

}  // namespace Quorvelle::App::ViewModels
