#pragma once
// The application's state while it runs: the connection, the server tree,
// the chat tabs, the status-bar values and the user's own mute and away
// flags. It owns the native client and drains its event queue every 30 ms on
// the interface thread (Pump), handing each event to Handle. The windows bind
// to its properties and call its operations. Interface thread only.
//
// The tree and the tabs live in ServerTreeState and ChatTabRouting; this
// class ties them to the events and the properties the windows bind to.

#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <cstdint>
#include <memory>
#include <optional>

#include "app/Models/ChannelNode.h"
#include "app/Models/ClientNode.h"
#include "app/Models/ServerNode.h"
#include "app/Models/TreeNodeModel.h"
#include "app/Models/ViewModelBase.h"
#include "app/Services/Settings/AppSettings.h"
#include "app/Services/SignIn/SteamSession.h"
#include "app/Sounds/Sounds.h"
#include "app/ViewModels/ChatTabRouting.h"
#include "app/ViewModels/IdentityRaiser.h"
#include "app/ViewModels/OptionsHost.h"
#include "app/ViewModels/ServerTreeState.h"
#include "interop/ConnectState.h"
#include "interop/NativeClient.h"
#include "interop/QvCommand.h"

namespace Quorvelle::App::ViewModels {

class MainViewModel : public Quorvelle::App::ViewModels::ViewModelBase, public OptionsHost {
  Q_OBJECT
  // Stored state.
  Q_PROPERTY(QString StatusText READ StatusText NOTIFY StatusTextChanged)
  Q_PROPERTY(QString ServerName READ ServerName NOTIFY ServerNameChanged)
  Q_PROPERTY(Quorvelle::App::Models::TreeNode* SelectedNode READ SelectedNodeObject WRITE SetSelectedNodeObject NOTIFY
                 SelectedNodeChanged)
  Q_PROPERTY(
      Quorvelle::App::Models::ChatTab* ActiveTab READ ActiveTabObject WRITE SetActiveTabObject NOTIFY ActiveTabChanged)
  Q_PROPERTY(QString Draft READ Draft WRITE SetDraft NOTIFY DraftChanged)
  Q_PROPERTY(QVariant Steam READ SteamValue NOTIFY SteamChanged)
  Q_PROPERTY(int State READ StateValue NOTIFY StateChanged)
  Q_PROPERTY(int Ping READ Ping NOTIFY PingChanged)
  Q_PROPERTY(float InputLevel READ InputLevel NOTIFY InputLevelChanged)
  Q_PROPERTY(bool MicrophoneMuted READ MicrophoneMuted WRITE SetMicrophoneMuted NOTIFY MicrophoneMutedChanged)
  Q_PROPERTY(bool SpeakersMuted READ SpeakersMuted WRITE SetSpeakersMuted NOTIFY SpeakersMutedChanged)
  Q_PROPERTY(bool Away READ Away WRITE SetAway NOTIFY AwayChanged)
  Q_PROPERTY(bool IsAdmin READ IsAdmin NOTIFY IsAdminChanged)
  Q_PROPERTY(bool CanSpeak READ CanSpeak NOTIFY CanSpeakChanged)
  Q_PROPERTY(bool CanCreateChannel READ CanCreateChannel NOTIFY CanCreateChannelChanged)
  Q_PROPERTY(bool ShowTimestamps READ ShowTimestamps WRITE SetShowTimestamps NOTIFY ShowTimestampsChanged)
  // Worked out on each read.
  Q_PROPERTY(bool IsSignedIn READ IsSignedIn NOTIFY IsSignedInChanged)
  Q_PROPERTY(QString SteamName READ SteamName NOTIFY SteamNameChanged)
  Q_PROPERTY(QString SignInText READ SignInText NOTIFY SignInTextChanged)
  Q_PROPERTY(bool IsConnected READ IsConnected NOTIFY IsConnectedChanged)
  Q_PROPERTY(QString ConnectionText READ ConnectionText NOTIFY ConnectionTextChanged)
  Q_PROPERTY(QString PingText READ PingText NOTIFY PingTextChanged)
  Q_PROPERTY(double InputLevelPercent READ InputLevelPercent NOTIFY InputLevelPercentChanged)
  Q_PROPERTY(Quorvelle::App::Models::ChannelNode* SelectedChannel READ SelectedChannel NOTIFY SelectedChannelChanged)
  Q_PROPERTY(Quorvelle::App::Models::ClientNode* SelectedUser READ SelectedUser NOTIFY SelectedUserChanged)
  Q_PROPERTY(Quorvelle::App::Models::ClientNode* Self READ SelfObject NOTIFY SelfChanged)
  Q_PROPERTY(quint64 CurrentChannelId READ CurrentChannelId NOTIFY CurrentChannelIdChanged)
  Q_PROPERTY(QString InfoTitle READ InfoTitle NOTIFY InfoTitleChanged)
  Q_PROPERTY(QStringList InfoLines READ InfoLines NOTIFY InfoLinesChanged)
  // The tree and the tabs for views, and the server tab.
  Q_PROPERTY(Quorvelle::App::Models::TreeNodeModel* Tree READ TreeModel CONSTANT)
  Q_PROPERTY(Quorvelle::App::Models::ObjectListModel* Tabs READ TabsModel CONSTANT)
  Q_PROPERTY(Quorvelle::App::Models::ChatTab* ServerTab READ ServerTabObject CONSTANT)

 public:
  using ConnectState = Interop::ConnectState;
  using QvCommand = Interop::QvCommand;
  using NativeClient = Interop::NativeClient;
  using TreeNode = Models::TreeNode;
  using ServerNode = Models::ServerNode;
  using ChannelNode = Models::ChannelNode;
  using ClientNode = Models::ClientNode;
  using ChatTab = Models::ChatTab;

  static constexpr int kPumpIntervalMs = 30;
  static constexpr int kEventsPerTick = 200;
  // A tick also ends once its events held this many rows: two huge lists
  // wait a tick for each other instead of freezing the window together. A
  // longer user list is read this many rows a tick, and no later event is
  // handled before its end.
  static constexpr int kRowsPerTick = 2000;

  // Sets the native log file and loads or creates the identity in the
  // settings folder, makes the native client and the view model over it.
  // Nothing, with NativeClient::kCreateError in *error, when no native client
  // can be made.
  static std::unique_ptr<MainViewModel> Create(QString* error = nullptr);

  // The view model over a native client made after the log file and the
  // identity were set (what Create does). Extracts the sounds, loads the
  // sign-in session, applies the audio settings, writes the start line and
  // starts the pump timer.
  explicit MainViewModel(std::unique_ptr<NativeClient> client, QObject* parent = nullptr);
  ~MainViewModel() override;

  // --- Members the windows use --------------------------------------------
  NativeClient& Client() override { return *client_; }
  Services::Sounds& Sounds() { return sounds_; }
  const QString& OwnUid() const { return own_uid_; }
  ServerNode& ServerRoot() { return server_tree_.Root(); }
  ChatTab& ServerTab() { return *tabs_.ServerTab(); }
  const Models::TreeNodeList& Tree() const { return server_tree_.Rows(); }
  const Models::ObservableList<ChatTab>& Tabs() const { return tabs_.Tabs(); }
  const ServerTreeState::ChannelMap& Channels() const { return server_tree_.Channels(); }
  const ServerTreeState::ClientMap& Clients() const { return server_tree_.Clients(); }
  // Runs Pump every 30 ms from construction to Shutdown or Dispose. Tests
  // stop it and call Pump themselves.
  QTimer& PumpTimer() { return pump_timer_; }
  // Raises the identity's security level for the options window; held here
  // so a raise outlives the window that started it.
  IdentityRaiser& Raiser() override { return identity_raiser_; }

  // --- Properties -----------------------------------------------------------
  const QString& StatusText() const { return status_text_; }
  // Stored as shown: one bounded line.
  void SetStatusText(const QString& value);
  const QString& ServerName() const { return server_name_; }

  // A node or tab the view model does not hold reads as none.
  TreeNode* SelectedNode() const { return server_tree_.Selected(); }
  void SetSelectedNode(TreeNode* node) { server_tree_.Select(node); }
  ChatTab* ActiveTab() const { return active_tab_.get(); }
  void SetActiveTab(ChatTab* tab);

  const QString& Draft() const { return draft_; }
  void SetDraft(const QString& value);

  const std::optional<Services::SteamSession>& Steam() const { return steam_; }
  // Stores and notifies on every assignment, changed or not.
  void SetSteam(std::optional<Services::SteamSession> session);

  ConnectState State() const { return state_; }
  int Ping() const { return ping_; }
  float InputLevel() const { return input_level_; }

  bool MicrophoneMuted() const { return microphone_muted_; }
  void SetMicrophoneMuted(bool value);
  bool SpeakersMuted() const { return speakers_muted_; }
  void SetSpeakersMuted(bool value);
  bool Away() const { return away_; }
  void SetAway(bool value);

  bool IsAdmin() const { return is_admin_; }
  bool CanSpeak() const { return can_speak_; }
  bool CanCreateChannel() const { return can_create_channel_; }

  bool ShowTimestamps() const { return show_timestamps_; }
  void SetShowTimestamps(bool value);

  bool IsSignedIn() const { return steam_.has_value(); }
  QString SteamName() const;
  QString SignInText() const;
  bool IsConnected() const { return state_ == ConnectState::Connected; }
  QString ConnectionText() const;
  // Shown only while connected: empty, and an empty meter, otherwise.
  QString PingText() const;
  double InputLevelPercent() const;
  ChannelNode* SelectedChannel() const;
  ClientNode* SelectedUser() const;
  QSharedPointer<ClientNode> Self() const;
  uint64_t CurrentChannelId() const;
  QString InfoTitle() const;
  QStringList InfoLines() const;

  Models::TreeNodeModel* TreeModel() { return server_tree_.Model(); }
  Models::ObjectListModel* TabsModel() { return tabs_.Model(); }

  // --- Operations -----------------------------------------------------------
  // Disconnects ("switching servers"), resets and starts a connection; false
  // (with a server-tab line) when the native connect does not start.
  bool Connect(const Services::Bookmark& bookmark);
  // Nothing at all while the native session is disconnected.
  void Disconnect(const QString& reason);
  void Reset();
  // A user or channel list longer than a tick is still being read, or the
  // tree still takes in the rows of a large change: later ticks go on.
  bool Settling() const { return pending_list_.has_value() || server_tree_.RebuildPending(); }
  // One tick: the next rows of a user list being read, or up to 200 events
  // (fewer once they held 2000 rows), then the ping, level and talking flag.
  void Pump();
  void ApplyAudioSettings();
  // The audio settings and the timestamp choice from the process's settings.
  void ApplySavedSettings() override;
  // "setstatus" with the three flags, only while connected.
  void SendStatus();
  // Stops the timer, saves the settings, disconnects ("client closing").
  void Shutdown();
  // Stops the timer and destroys the native client.
  void Dispose();

  // Marks a client as muted for this user only and tells the engine. The
  // id is remembered, so a node made later for it starts muted too (the
  // engine keeps muting that id), until that client leaves or the session
  // is reset: the id is then handed to someone else.
  void SetLocallyMuted(ClientNode& client, bool muted);

  // --- Server events --------------------------------------------------------
  // Dispatches one event by name; unknown and nameless events are ignored.
  // A failure inside a handler propagates to the caller (Pump reports it).
  virtual void Handle(const QvCommand& event);
  // The first channel tab for the id; made (and appended) when create is set.
  QSharedPointer<ChatTab> TabForChannel(uint64_t channel_id, bool create);

  // --- Chat -----------------------------------------------------------------
  // Sends the draft to the active tab's audience or runs it as a slash command.
  Q_INVOKABLE void SendDraft();
  // The private tab for a client, made with a history request when new.
  QSharedPointer<ChatTab> TabForUser(ClientNode& client);
  // The tab an incoming private message belongs to: the server tab when it
  // names no partner, or when it would open one private tab too many.
  QSharedPointer<ChatTab> PrivateTabFor(const QvCommand& event);

 signals:
  void StatusTextChanged();
  void ServerNameChanged();
  void SelectedNodeChanged();
  void ActiveTabChanged();
  void DraftChanged();
  void SteamChanged();
  void StateChanged();
  void PingChanged();
  void InputLevelChanged();
  void MicrophoneMutedChanged();
  void SpeakersMutedChanged();
  void AwayChanged();
  void IsAdminChanged();
  void CanSpeakChanged();
  void CanCreateChannelChanged();
  void ShowTimestampsChanged();
  void IsSignedInChanged();
  void SteamNameChanged();
  void SignInTextChanged();
  void IsConnectedChanged();
  void ConnectionTextChanged();
  void PingTextChanged();
  void InputLevelPercentChanged();
  void SelectedChannelChanged();
  void SelectedUserChanged();
  void SelfChanged();
  void CurrentChannelIdChanged();
  void InfoTitleChanged();
  void InfoLinesChanged();

 private:
  // QML-facing forms of the typed properties.
  TreeNode* SelectedNodeObject() const { return SelectedNode(); }
  void SetSelectedNodeObject(TreeNode* node) { SetSelectedNode(node); }
  // The tab the view was last told of: during a tick it may differ from
  // ActiveTab, which the events move on.
  ChatTab* ActiveTabObject() const { return shown_active_tab_.get(); }
  void SetActiveTabObject(ChatTab* tab) { SetActiveTab(tab); }
  ChatTab* ServerTabObject() { return tabs_.ServerTab().get(); }
  ClientNode* SelfObject() const { return Self().get(); }
  QVariant SteamValue() const;
  int StateValue() const { return static_cast<int>(state_); }

  void SetActive(QSharedPointer<ChatTab> tab);
  // Tells the view of the active tab, when it is not the one it was last told of.
  void ShowActiveTab();
  void SetState(ConnectState value);
  void SetPing(int value);
  void SetInputLevel(float value);
  void SetServerName(const QString& value);
  void SetIsAdmin(bool value);
  void SetCanSpeak(bool value);
  void SetCanCreateChannel(bool value);
  // Notifies Self and CurrentChannelId when either changed since last time.
  void RefreshSelf();
  void TakeNotices();
  // Unmutes the id in the engine; the caller drops it from the remembered ids.
  void ForgetLocalMute(uint16_t id);
  QvCommand StatusCommand() const;
  // Whether a chat line's "fromuid" is the user's own: the identity's uid, or
  // while signed in "steam:" + the Steam id, since the server decides which
  // of the two a signed-in user's lines carry. An empty uid never is.
  bool IsOwnUid(const QString& uid) const;

  // Event handlers.
  void OnConnectStatus(const QvCommand& event);
  void OnConnectError(const QvCommand& event);
  void OnConnectionLost(const QvCommand& event);
  void OnAudioUnavailable(const QvCommand& event);
  void OnEventsLost(const QvCommand& event);
  void OnError(const QvCommand& event);
  void OnKicked(const QvCommand& event);
  void OnBanned(const QvCommand& event);
  // Kicked or banned: the verb is also the sound's name.
  void OnRemoved(const QvCommand& event, const QString& verb, const QString& status);
  void OnNotice(const QvCommand& event);
  void OnWelcome(const QvCommand& event);
  void ApplyPerms(const QvCommand& event);
  void OnServerUpdated(const QvCommand& event);
  void OnChannelList(const QvCommand& event);
  void OnUserList(const QvCommand& event);
  // The next rows of a user or channel list begun in an earlier tick; the
  // rows taken.
  int ContinueList();
  void EndUserList();
  void EndChannelList();
  void OnUserJoined(const QvCommand& event);
  void OnUserLeft(const QvCommand& event);
  void OnUserMoved(const QvCommand& event);
  // After a move: the moved client's talking light when it left the own
  // channel, or everyone's outside it when the user moved.
  void ClearTalkingOutsideOwnChannel(uint16_t moved_id);
  void OnUserUpdated(const QvCommand& event);
  void OnChat(const QvCommand& event);
  void OnHistory(const QvCommand& event);
  QSharedPointer<ClientNode> Upsert(const QvCommand& event, int row);
  void FocusOwnChannel();
  // After the own client got into a channel, an error the status still
  // shows about that channel ("Wrong password for 'Locked'.") is stale.
  void ClearStatusErrorAbout(uint64_t channel_id);

  // The channel's tab, or the server tab when the channel list does not
  // hold it or it can have no tab; the mark then says which channel a line
  // there was for.
  QSharedPointer<ChatTab> TabForListedChannel(uint64_t channel_id, QString* server_tab_mark);

  // Chat.
  // The other side of a private message: the sender, or for the user's own
  // message its target; empty when neither is known.
  QString PrivatePartnerOf(const QvCommand& event) const;
  void RunSlashCommand(const QString& text);
  // A draft that would go to the server while there is no connection.
  static void SayNotConnected(ChatTab& tab);
  // Sends "chat" (or "/me") to a tab's audience; a private partner is looked
  // up by uid at send time. False, with the reason as a line in the tab,
  // when nothing went out.
  bool SendChat(ChatTab& tab, const QString& text);
  // The partner's client id now: the tab's id while that client keeps the
  // uid, else the first client with it; none when nobody has it.
  std::optional<uint16_t> PartnerIdOf(const ChatTab& tab) const;

  // Declared before sounds_, which keeps a reference to it.
  std::unique_ptr<NativeClient> client_;
  QString own_uid_;
  Services::Sounds sounds_;
  QTimer pump_timer_;

  QSet<uint16_t> locally_muted_ids_;
  ServerTreeState server_tree_;
  ChatTabRouting tabs_;
  bool was_transmitting_ = false;
  // A user or channel list still being read, and its next row.
  std::optional<QvCommand> pending_list_;
  int pending_row_ = 0;
  // A list ended in this tick with a tick's work of its own (it was longer
  // than a tick, or dropped thousands of channels): the rebuild it asks for
  // waits for the next tick.
  bool list_end_was_heavy_ = false;

  QString status_text_;
  // The server's error text while it is what the status shows; empty once
  // anything else is shown.
  QString status_error_;
  QString server_name_;
  QSharedPointer<ChatTab> active_tab_;
  // Held while the tabs are, so a tick's changes of the active tab reach the
  // view as one (a tab dropped meanwhile lives on until then).
  QSharedPointer<ChatTab> shown_active_tab_;
  QString draft_;
  std::optional<Services::SteamSession> steam_;
  ConnectState state_ = ConnectState::Disconnected;
  int ping_ = 0;
  float input_level_ = -96.0f;
  bool microphone_muted_ = false;
  bool speakers_muted_ = false;
  bool away_ = false;
  bool is_admin_ = false;
  bool can_speak_ = true;
  bool can_create_channel_ = true;
  bool show_timestamps_ = true;
  // Held so that a node freed and another made at its address still counts
  // as a change.
  QSharedPointer<ClientNode> last_self_;
  uint64_t last_channel_id_ = 0;
  IdentityRaiser identity_raiser_;
};

}  // namespace Quorvelle::App::ViewModels
