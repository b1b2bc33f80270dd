// The main view model's own state over the fake native library: what
// construction does, connecting, disconnecting and the reset, the event
// pump's batches and failures, the audio settings and mutes, the computed
// texts and the order of its notifications.
#include <gtest/gtest.h>

#include <QFile>
#include <QMetaProperty>
#include <QSignalSpy>
#include <stdexcept>

#include "app/Services/Shared/Notices.h"
#include "app/tests/notification_recorder.h"
#include "app/tests/support/view_model_harness.h"

namespace Quorvelle::App::ViewModels {
namespace {

using Interop::ConnectState;
using Interop::NativeClient;
using Interop::Testing::Fake;
using Services::Bookmark;
using Services::SteamSession;
using Testing::NotificationRecorder;
using Testing::Strings;
using Testing::ViewModelHarness;

// The tests build a view model over the fake native library, put events into the fake's queue or
// hand them over directly, and compare the state, the lines of the server tab and the calls the
// fake recorded. Pump stands for one tick of the timer, so a test decides when a tick happens and
// can look at what one tick left for the next. The recorder lists property notifications in order,
// and taking them empties the list. Settings and fake results that construction reads must be in
// place before Make.
class MainViewModelTest : public testing::Test {
 protected:
  ViewModelHarness h_;
};

TEST_F(MainViewModelTest, ConstructionSetsUpTheNativeSideThenShowsTheStartLineAndPendingNotices) {
  // Construction passes these values to the native side, so they are set before Make; a later
  // change would go down only through ApplyAudioSettings.
  h_.settings().InputDeviceId = QStringLiteral("ab01");
  h_.settings().InputMode = Interop::InputMode::PushToTalk;
  h_.settings().VadThresholdDb = -35.5f;
  h_.settings().InputVolume = 0.5f;
  h_.settings().ShowTimestamps = false;
  Services::Notices::Add(QStringLiteral("a notice from start-up"));
  auto& vm = h_.Make();

  const QString folder = h_.env().ConfigRoot();
  EXPECT_EQ(Fake().log_files, std::vector<std::string>({(folder + "/client.log 2").toStdString()}));
  EXPECT_EQ(Fake().identity_paths, std::vector<std::string>({(folder + "/identity.txt").toStdString()}));
  // An empty output id goes down too, so a return to the default takes effect.
  EXPECT_EQ(h_.ConstructionSetterCalls(),
            Strings({"input_device(ab01)", "output_device()", "input_mode(1)", "vad_threshold_db(-35.5)",
                     "input_volume(0.5)", "output_volume(1)"}));
  // The notice was added before the view model existed. It waits in the queue and is shown after
  // the start line.
  EXPECT_EQ(h_.ServerLines(), QStringList({"* Quorvelle 9.8.7. Your id is own-uid.", "* a notice from start-up"}));
  EXPECT_EQ(vm.OwnUid(), "own-uid");
  EXPECT_TRUE(QFile::exists(folder + "/sounds/connected.mp3"));

  EXPECT_EQ(vm.StatusText(), "Not connected");
  EXPECT_EQ(vm.ServerName(), "Quorvelle");
  EXPECT_EQ(vm.ServerRoot().DisplayName(), "Quorvelle");
  EXPECT_EQ(vm.Tree().Count(), 0);
  EXPECT_EQ(h_.TabHeaders(), QStringList({"Server"}));
  EXPECT_EQ(vm.ActiveTab(), &vm.ServerTab());
  EXPECT_EQ(vm.ServerTab().Kind(), Models::ChatTab::kServer);
  EXPECT_EQ(vm.State(), ConnectState::Disconnected);
  EXPECT_EQ(vm.InputLevel(), -96.0f);
  EXPECT_TRUE(vm.CanSpeak());
  EXPECT_TRUE(vm.CanCreateChannel());
  EXPECT_FALSE(vm.IsAdmin());
  EXPECT_FALSE(vm.ShowTimestamps());
  EXPECT_EQ(vm.SignInText(), "Sign in with Steam");
  EXPECT_EQ(vm.SteamName(), "Not signed in");
  EXPECT_EQ(vm.InfoTitle(), "Nothing selected");
  EXPECT_TRUE(vm.InfoLines().isEmpty());
}

TEST_F(MainViewModelTest, CreateGivesNothingWithTheBridgeErrorWhenNoNativeClientCanBeMade) {
  // With no handle from the library there is no client to build on, so Create returns null and
  // puts the reason into the caller's text.
  Fake().handle_to_create = nullptr;
  QString error;
  EXPECT_EQ(MainViewModel::Create(&error), nullptr);
  EXPECT_EQ(error, NativeClient::kCreateError);
}

TEST_F(MainViewModelTest, ATickHandlesAtMost200EventsAndLeavesTheRestForTheNext) {
  auto& vm = h_.Make();
  for (int i = 0; i < 250; ++i) Fake().events.push_back("notice msg=" + std::to_string(i));
  // Construction has already written lines to the tab, so the test counts from here and not from
  // zero.
  const auto lines_before = vm.ServerTab().Lines().Count();
  vm.Pump();
  EXPECT_EQ(vm.ServerTab().Lines().Count() - lines_before, 200);
  // 250 events less the 200 of one tick leave 50 in the native queue. They are not copied out
  // early, and the second tick takes them in their order up to "249".
  EXPECT_EQ(Fake().events.size(), 50u);
  vm.Pump();
  EXPECT_EQ(vm.ServerTab().Lines().Count() - lines_before, 250);
  EXPECT_EQ(h_.ServerLines().last(), "* 249");
}

// "userlist" rows from id first to last, all in the lobby, the own client first.
std::string LobbyUserList(int first, int last) {
  // The own client is one row and the loop adds last - first + 1 more, so a list from 2 to 1500
  // has 1500 rows and row n carries id n.
  std::string text = "userlist clid=1 name=me cid=10 uid=own";
  for (int id = first; id <= last; ++id) {
    text += "|clid=" + std::to_string(id) + " name=u" + std::to_string(id) + " cid=10";
  }
  return text;
}

// Two huge lists in one tick would freeze the window for both; the events
// before them still go in the same tick.
TEST_F(MainViewModelTest, ATickEndsAfterTheEventThatBringsItsRowsTo2000) {
  auto& vm = h_.Make();
  h_.Connected();
  Fake().events = {"notice msg=before", LobbyUserList(2, 1500), LobbyUserList(2, 600), "notice msg=after"};
  vm.Pump();
  // The first list brings the tick to 1500 rows and the second to 2100, which ends it. The second
  // list is still read whole and replaces the first, so 600 clients remain and "after" waits.
  EXPECT_EQ(vm.Clients().Count(), 600);
  EXPECT_EQ(h_.ServerLines().last(), "* before");
  ASSERT_EQ(Fake().events.size(), 1u);
  vm.Pump();
  EXPECT_EQ(h_.ServerLines().last(), "* after");
}

// A longer list is read 2000 rows a tick: clients from before it stay until
// its end (showing its keys once it reached them), new ones come at the end,
// and what the server sent after it waits for that end.
TEST_F(MainViewModelTest, AUserListLongerThanATickIsReadOverTicksBeforeTheEventsAfterIt) {
  auto& vm = h_.Make();
  h_.Connected();
  h_.Handle({"userjoined clid=9000 name=leaving cid=10", "userjoined clid=4000 name=staying cid=10"});
  const auto staying = h_.ClientById(4000);
  const auto lobby = vm.Channels().Find(10);
  const int rows_before = lobby->Children().Count();
  // Set up before the first tick, so it counts the insertions of the whole read and shows whether
  // the tree grew in runs or row by row.
  const QSignalSpy insertions(&lobby->Children(), &Models::ObservableListBase::Inserted);
  // The join asks for a rebuild in the tick the list begins.
  Fake().events = {"userjoined clid=9001 name=zz cid=11", LobbyUserList(2, 5000), "userleft clid=3",
                   "notice msg=after"};

  vm.Pump();
  // The standard connection has two clients, and three joined: 9000, 4000 and 9001. The new rows
  // read so far are not among the clients yet.
  EXPECT_EQ(vm.Clients().Count(), 5);
  EXPECT_EQ(h_.ClientById(2)->DisplayName(), "u2");
  EXPECT_EQ(h_.ClientById(4000), staying);
  // The first 2000 rows end at id 2000. The known client 2 already has its new name, while row
  // 4000 comes only in the next tick.
  EXPECT_EQ(h_.ClientById(4000)->DisplayName(), "staying");
  EXPECT_TRUE(h_.ClientById(9000));
  EXPECT_EQ(lobby->Children().Count(), rows_before);
  // The leave and the notice stay queued behind the unfinished list. Handled now, the leave of
  // client 3 would come before that client was added, and the end of the list would bring it back.
  EXPECT_EQ(Fake().events.size(), 2u);

  vm.Pump();
  EXPECT_EQ(h_.ClientById(4000)->DisplayName(), "u4000");
  // The same node is updated in place, so a selection or a view that holds it stays valid.
  EXPECT_EQ(h_.ClientById(4000), staying);
  EXPECT_EQ(vm.Clients().Count(), 5);
  EXPECT_EQ(Fake().events.size(), 2u);

  // The last 1000 rows leave room in the tick for the events after them.
  vm.Pump();
  // Client 9000 is not in the list and is dropped only now, since until the last row nobody can
  // tell that it is missing.
  EXPECT_FALSE(h_.ClientById(9000));
  EXPECT_FALSE(h_.ClientById(3));
  // The list holds 5000 clients, and the leave of client 3, handled in the same tick, takes one
  // away.
  EXPECT_EQ(vm.Clients().Count(), 5000 - 1);
  EXPECT_EQ(vm.Clients().Values().first()->Id(), 1);
  EXPECT_EQ(h_.ServerLines().last(), "* after");
  EXPECT_TRUE(Fake().events.empty());
  // Ending the long list was that tick's work: the tree follows in the next.
  EXPECT_EQ(lobby->Children().Count(), rows_before);
  vm.Pump();
  EXPECT_EQ(lobby->Children().Count(), 5000 - 1);
  // Sorted by name, the new clients fall between "Echo", "me" and "staying":
  // a few runs, not one insertion each.
  EXPECT_LE(insertions.count(), 4);
}

// A disconnect drops the rest of a list being read.
TEST_F(MainViewModelTest, AResetDropsTheRestOfAUserListBeingRead) {
  auto& vm = h_.Make();
  h_.Connected();
  Fake().events = {LobbyUserList(2, 5000)};
  vm.Pump();
  vm.Reset();
  // 3000 rows were still unread at the reset. Had they been kept, this tick would fill the emptied
  // view model with clients of the old server.
  vm.Pump();
  EXPECT_EQ(vm.Clients().Count(), 0);
  h_.Connected();
  // A new connection starts a list of its own, with no rows from the dropped one.
  EXPECT_EQ(vm.Clients().Count(), 2);
}

TEST_F(MainViewModelTest, ATickPlaysEachSoundOnceHoweverManyEventsAskForIt) {
  auto& vm = h_.Make();
  h_.Connected();
  for (int id = 100; id < 110; ++id) {
    Fake().events.push_back("userjoined clid=" + std::to_string(id) + " name=n" + std::to_string(id) + " cid=10");
    Fake().events.push_back("chat scope=2 msg=hi from=Echo fromuid=echo-uid");
  }
  vm.Pump();
  // Ten joins and ten messages ask for twenty sounds, but each name plays once, in the order first
  // asked for.
  EXPECT_EQ(h_.TakeSounds(), QStringList({"user_joined", "message"}));
  Fake().events.push_back("chat scope=2 msg=again from=Echo fromuid=echo-uid");
  vm.Pump();
  EXPECT_EQ(h_.TakeSounds(), QStringList({"message"})) << "the next tick plays it again";
}

TEST_F(MainViewModelTest, ATickWithNothingWaitingPollsOnce) {
  auto& vm = h_.Make();
  // Polls made during construction are cleared so that only those of the tick below count.
  Fake().poll_capacities.clear();
  vm.Pump();
  // The first empty answer ends the tick; it does not go on polling up to the event limit.
  EXPECT_EQ(Fake().poll_capacities.size(), 1u);
}

// A view model whose handler fails for the event "boom", as any handler may.
class FailingViewModel : public MainViewModel {
 public:
  using MainViewModel::MainViewModel;
  // Throws before the base class sees the event, so what is tested is how the pump treats an
  // exception, with no state half changed.
  void Handle(const Interop::QvCommand& event) override {
    if (event.Name == QStringLiteral("boom")) throw std::runtime_error("no room for it");
    MainViewModel::Handle(event);
  }
};

TEST_F(MainViewModelTest, AFailingHandlerBecomesOneLineAndTheTickGoesOnAndCountsIt) {
  h_.Adopt(std::make_unique<FailingViewModel>(NativeClient::Create()));
  auto& vm = h_.vm();
  Fake().events.push_back("notice msg=before");
  Fake().events.push_back("boom x=1");
  // With the two events above this makes 202, two more than a tick takes.
  for (int i = 0; i < 200; ++i) Fake().events.push_back("notice msg=after");
  vm.Pump();
  const QStringList lines = h_.ServerLines();
  ASSERT_GE(lines.size(), 201);
  // The tick wrote its 200 lines as "before", the error line and 198 times "after". The second of
  // the last 200 is therefore the error, in the place of the event that failed.
  EXPECT_EQ(lines[lines.size() - 200 + 1], "* Error handling boom: no room for it");
  EXPECT_EQ(lines.mid(lines.size() - 198), QStringList(198, QStringLiteral("* after")));
  EXPECT_EQ(Fake().events.size(), 2u);  // the failed event counted toward the 200
}

// The pump acts on a change of the native flag, as the next test shows. A new own node appears
// without such a change, so it must be given the light when it is made, or it would stay dark
// while the user talks on.
TEST_F(MainViewModelTest, TheOwnTalkingLightCarriesOverToANewOwnNode) {
  auto& vm = h_.Make();
  h_.Connected();
  Fake().transmitting = 1;
  vm.Pump();
  ASSERT_TRUE(h_.ClientById(1)->IsTalking());

  // A new user list makes a new node for the own client while talking on.
  h_.Handle({"userlist clid=1 name=me cid=10 uid=own-uid|clid=2 name=Echo cid=10"});
  vm.Pump();
  EXPECT_TRUE(h_.ClientById(1)->IsTalking());
  // Only the own client takes its light from the local flag; the other client in the same list
  // must not.
  EXPECT_FALSE(h_.ClientById(2)->IsTalking());

  // Switching servers while talking on.
  h_.Handle({"notifyconnectstatus status=0"});
  vm.Pump();
  h_.Connected();
  vm.Pump();
  // The old node went with the old connection, and the native flag stayed at 1 all the time.
  EXPECT_TRUE(h_.ClientById(1)->IsTalking());

  Fake().transmitting = 0;
  vm.Pump();
  EXPECT_FALSE(h_.ClientById(1)->IsTalking());
}

TEST_F(MainViewModelTest, PingLevelAndTalkingAreRefreshedOnlyWhileNotDisconnected) {
  auto& vm = h_.Make();
  // Tells the view model which node is its own, so the local talking flag has a node to go to.
  Fake().client_id = 1;
  h_.Handle({"channellist cid=10 name=Lobby", "userlist clid=1 name=me cid=10"});
  const auto self = h_.ClientById(1);
  vm.Pump();
  // The fake has figures to give already, but without a connection they are not asked for and the
  // starting values stay.
  EXPECT_EQ(vm.Ping(), 0);
  EXPECT_EQ(vm.InputLevel(), -96.0f);
  EXPECT_FALSE(self->IsTalking());

  h_.Handle({"notifyconnectstatus status=1"});
  vm.Pump();
  // Status 1 is still connecting, and the figures are read from then on; the tests of the shown
  // texts below cover what is displayed of them.
  EXPECT_EQ(vm.Ping(), 17);
  EXPECT_EQ(vm.InputLevel(), -12.5f);
  EXPECT_TRUE(self->IsTalking());

  // Only a change of the native flag touches the node.
  self->SetIsTalking(false);
  vm.Pump();
  EXPECT_FALSE(self->IsTalking());
  Fake().transmitting = 0;
  self->SetIsTalking(true);
  vm.Pump();
  EXPECT_FALSE(self->IsTalking());

  Fake().ping = 99;
  Fake().input_level_db = -3.0f;
  h_.Handle({"notifyconnectstatus status=0"});
  vm.Pump();
  // The last figures are kept after a disconnect, so the new 99 and -3 are not taken up. The texts
  // made from them are emptied elsewhere, by the connection state.
  EXPECT_EQ(vm.Ping(), 17);
  EXPECT_EQ(vm.InputLevel(), -12.5f);
}

TEST_F(MainViewModelTest, NoticesRaisedLaterReachTheServerTabOnTheNextTick) {
  auto& vm = h_.Make();
  Services::Notices::Add(QStringLiteral("settings kept aside"));
  vm.Pump();
  EXPECT_EQ(h_.ServerLines().last(), "* settings kept aside");
}

TEST_F(MainViewModelTest, MicrophoneMuteGoesToTheEngineAndAsksForItsSoundButSendsNoStatusWhileDisconnected) {
  auto& vm = h_.Make();
  vm.SetMicrophoneMuted(true);
  // Setting the value it already has does nothing: the two calls make one setter call and one
  // sound.
  vm.SetMicrophoneMuted(true);
  vm.SetMicrophoneMuted(false);
  vm.SetSpeakersMuted(true);
  vm.SetAway(true);
  EXPECT_EQ(Fake().setter_handles, std::vector<qv_client*>(3, vm.Client().Handle()));
  // Away is not an audio matter, so it leaves no call here, and muting the speakers asks for no
  // sound.
  EXPECT_EQ(h_.TakeSetterCalls(), Strings({"input_muted(1)", "input_muted(0)", "output_muted(1)"}));
  EXPECT_EQ(h_.TakeSounds(), QStringList({"muted", "unmuted"}));
  EXPECT_TRUE(h_.TakeSent().empty());
}

TEST_F(MainViewModelTest, EachFlagChangeWhileConnectedSendsTheWholeStatus) {
  auto& vm = h_.Make();
  h_.Handle({"notifyconnectstatus status=2"});
  vm.SetMicrophoneMuted(true);
  vm.SetAway(true);
  vm.SetAway(true);
  vm.SetSpeakersMuted(true);
  // Four calls make three messages, as the repeated away changes nothing. Each message carries all
  // three flags, so the server needs no earlier one to know the state.
  EXPECT_EQ(h_.TakeSent(),
            Strings({"setstatus mic_muted=1 speakers_muted=0 away=0", "setstatus mic_muted=1 speakers_muted=0 away=1",
                     "setstatus mic_muted=1 speakers_muted=1 away=1"}));
}

TEST_F(MainViewModelTest, ConnectStartsTheNativeConnectionWithTheBookmarkAndSaysSo) {
  auto& vm = h_.Make();
  Bookmark bookmark;
  bookmark.Host = QStringLiteral("voice.example");
  bookmark.Port = 9000;
  bookmark.Nickname = QStringLiteral("ann");
  bookmark.ServerPassword = QStringLiteral("pw");
  EXPECT_TRUE(vm.Connect(bookmark));
  EXPECT_EQ(Fake().connects, Strings({"voice.example 9000 ann pw"}));
  // Without a signed-in account the ticket goes down as an empty text.
  EXPECT_EQ(Fake().tickets, Strings({""}));
  EXPECT_TRUE(Fake().disconnects.empty());  // nothing was connected
  EXPECT_EQ(h_.ServerLines().last(), "* Connecting to voice.example:9000...");
  EXPECT_EQ(vm.StatusText(), "Connecting to voice.example:9000");
  EXPECT_EQ(vm.State(), ConnectState::Disconnected);  // only the status events move it
}

// Without the brackets "::1:45000" could be read as one longer address, with no way to tell where
// the port begins.
TEST_F(MainViewModelTest, ConnectingToAnIpv6AddressShowsItInBracketsBeforeThePort) {
  auto& vm = h_.Make();
  Bookmark bookmark;
  bookmark.Host = QStringLiteral("::1");
  bookmark.Port = 45000;
  EXPECT_TRUE(vm.Connect(bookmark));
  EXPECT_EQ(h_.ServerLines().last(), "* Connecting to [::1]:45000...");
  EXPECT_EQ(vm.StatusText(), "Connecting to [::1]:45000");
}

TEST_F(MainViewModelTest, ConnectWhileConnectedFirstLeavesTheOldServerAndResets) {
  auto& vm = h_.Make();
  h_.Connected();
  // More than one tab must be open first, or the count of 1 after the reset would show nothing.
  ASSERT_GT(vm.Tabs().Count(), 1);
  EXPECT_TRUE(vm.Connect(Bookmark()));
  // The old server is told before the new connection starts. The line about connecting comes after
  // the reset and is still there.
  EXPECT_EQ(Fake().disconnects, Strings({"switching servers"}));
  EXPECT_EQ(vm.Tree().Count(), 0);
  EXPECT_EQ(vm.Tabs().Count(), 1);
  EXPECT_EQ(h_.ServerLines().last(), "* Connecting to 127.0.0.1:9987...");
}

TEST_F(MainViewModelTest, ASignedInUserConnectsWithTheTicketAndTheAccountNameUnlessItIsEmpty) {
  auto& vm = h_.Make();
  Bookmark bookmark;
  bookmark.Nickname = QStringLiteral("ann");
  // The account name goes before the bookmark's nickname, so "ann" is not sent here. The second
  // session has an empty name and falls back to it.
  vm.SetSteam(SteamSession{.Token = QStringLiteral("tok"), .SteamId = "765", .Name = "Steamer", .Avatar = ""});
  vm.Connect(bookmark);
  vm.SetSteam(SteamSession{.Token = QStringLiteral("tok2"), .SteamId = "765", .Name = "", .Avatar = ""});
  vm.Connect(bookmark);
  EXPECT_EQ(Fake().tickets, Strings({"tok", "tok2"}));
  // The blank at the end of each entry stands before an empty server password.
  EXPECT_EQ(Fake().connects, Strings({"127.0.0.1 9987 Steamer ", "127.0.0.1 9987 ann "}));
  EXPECT_EQ(vm.SignInText(), "Steam: ");
}

TEST_F(MainViewModelTest, AConnectThatDoesNotStartReportsTheNativeError) {
  auto& vm = h_.Make();
  Fake().connect_result = 0;
  Fake().last_error = "no identity loaded";
  EXPECT_FALSE(vm.Connect(Bookmark()));
  // The connecting line is written before the native call, so a failure adds a second line and
  // does not replace the first.
  EXPECT_EQ(h_.ServerLines().mid(h_.ServerLines().size() - 2),
            QStringList({"* Connecting to 127.0.0.1:9987...", "* Could not connect: no identity loaded"}));
  EXPECT_EQ(vm.StatusText(), "Connection failed");
}

TEST_F(MainViewModelTest, AnIdentityThatCannotBeMadeIsToldWithItsReasonAndEachConnectTriesAgain) {
  const std::string reason = "cannot write the identity file /cfg/identity.txt: No space left on device";
  // Set before Make because construction already loads the identity. The start line then leaves
  // out the id and a second line gives the reason.
  Fake().identity_load_result = 0;
  Fake().identity_uid.clear();
  Fake().last_error = reason;
  auto& fresh = h_.Make();
  EXPECT_EQ(h_.ServerLines(), QStringList({"* Quorvelle 9.8.7.", QStringLiteral("* There is no identity: ") +
                                                                     QString::fromStdString(reason)}));

  EXPECT_FALSE(fresh.Connect(Bookmark()));
  EXPECT_EQ(
      h_.ServerLines().mid(h_.ServerLines().size() - 2),
      QStringList({"* Connecting to 127.0.0.1:9987...",
                   QStringLiteral("* Could not connect: there is no identity: ") + QString::fromStdString(reason)}));
  EXPECT_EQ(fresh.StatusText(), "Connection failed");
  EXPECT_TRUE(Fake().connects.empty()) << "no native connect without an identity";

  // Room again on the disk: the next connect makes the identity and goes on.
  Fake().identity_load_result = 1;
  Fake().identity_uid = "new-uid";
  EXPECT_TRUE(fresh.Connect(Bookmark()));
  // The id is read anew after the late load; the one from construction was empty.
  EXPECT_EQ(fresh.OwnUid(), "new-uid");
  EXPECT_EQ(Fake().connects.size(), 1u);
}

TEST_F(MainViewModelTest, DisconnectWhileTheNativeSessionIsDisconnectedChangesNothing) {
  auto& vm = h_.Make();
  h_.Connected();
  // The native session has gone but its status event has not been handled, so the view model still
  // shows a connection. Disconnect goes by the native state and leaves the cleaning up to that
  // event.
  Fake().state = 0;
  NotificationRecorder recorder(vm);
  vm.SetStatusText(QStringLiteral("kept"));
  // Drops the notification of the text set just above, so that the list below holds only what
  // Disconnect causes.
  recorder.Take();
  vm.Disconnect(QStringLiteral("leaving"));
  EXPECT_TRUE(Fake().disconnects.empty());
  EXPECT_TRUE(recorder.Take().isEmpty());
  EXPECT_EQ(vm.StatusText(), "kept");
  EXPECT_GT(vm.Tabs().Count(), 1);
}

TEST_F(MainViewModelTest, DisconnectSendsTheReasonResetsAndSaysNotConnected) {
  auto& vm = h_.Make();
  h_.Connected();
  vm.Disconnect(QStringLiteral("leaving"));
  EXPECT_EQ(Fake().disconnects, Strings({"leaving"}));
  EXPECT_EQ(vm.StatusText(), "Not connected");
  EXPECT_EQ(vm.Tree().Count(), 0);
}

TEST_F(MainViewModelTest, ResetEmptiesTheTreeAndTabsButKeepsTheServerTabAndFlags) {
  auto& vm = h_.Make();
  h_.Connected();
  h_.Handle({"welcome server=Room motd=hi max_users=50 admin perms="});
  vm.SetMicrophoneMuted(true);
  // Gives the reset a selection to clear, since it is about to drop the node that is selected.
  vm.SetSelectedNode(h_.ClientById(2).get());
  const QStringList server_lines = h_.ServerLines();
  NotificationRecorder recorder(vm);
  vm.Reset();
  // The selection is given up first, with the properties that depend on it, and the own client and
  // channel come last. A view bound to these sees them change in this order.
  EXPECT_EQ(recorder.Take(), QStringList({"SelectedNode", "SelectedChannel", "SelectedUser", "InfoTitle", "InfoLines",
                                          "IsAdmin", "ActiveTab", "Self", "CurrentChannelId"}));
  EXPECT_EQ(vm.Tree().Count(), 0);
  EXPECT_EQ(vm.ServerRoot().Children().Count(), 0);
  EXPECT_EQ(vm.ServerRoot().SlotsUsed(), 0);
  EXPECT_EQ(vm.Channels().Count(), 0);
  EXPECT_EQ(vm.Clients().Count(), 0);
  EXPECT_EQ(h_.TabHeaders(), QStringList({"Room"}));
  EXPECT_EQ(vm.ActiveTab(), &vm.ServerTab());
  EXPECT_EQ(vm.SelectedNode(), nullptr);
  EXPECT_FALSE(vm.IsAdmin());
  // What the reset leaves alone.
  EXPECT_EQ(h_.ServerLines(), server_lines);
  EXPECT_EQ(vm.ServerName(), "Room");
  EXPECT_EQ(vm.ServerRoot().DisplayName(), "Room");
  EXPECT_EQ(vm.ServerRoot().WelcomeMessage(), "hi");
  EXPECT_EQ(vm.ServerRoot().SlotsTotal(), 50);
  EXPECT_TRUE(vm.MicrophoneMuted());
  EXPECT_TRUE(vm.CanSpeak());
}

TEST_F(MainViewModelTest, ShutdownStopsThePumpSavesTheSettingsAndSaysGoodbye) {
  auto& vm = h_.Make();
  h_.Connected();
  // Started here so that finding it inactive after Shutdown proves something.
  vm.PumpTimer().start();
  vm.Shutdown();
  EXPECT_FALSE(vm.PumpTimer().isActive());
  EXPECT_TRUE(QFile::exists(h_.env().SettingsFile()));
  EXPECT_EQ(Fake().disconnects, Strings({"client closing"}));
}

TEST_F(MainViewModelTest, DisposeDestroysTheNativeClientOnce) {
  auto& vm = h_.Make();
  vm.PumpTimer().start();
  vm.Dispose();
  // The second call must do nothing, as destroying a native handle twice would free it twice.
  vm.Dispose();
  EXPECT_FALSE(vm.PumpTimer().isActive());
  EXPECT_EQ(Fake().destroyed.size(), 1u);
}

TEST_F(MainViewModelTest, ThePumpTimerRunsEvery30MsFromConstruction) {
  // Built through Create and not through the harness, to see the timer as the application gets it.
  auto vm = MainViewModel::Create();
  ASSERT_NE(vm, nullptr);
  EXPECT_TRUE(vm->PumpTimer().isActive());
  // With at most 200 events in each tick, this interval sets an upper bound of about 6,600 events
  // a second.
  EXPECT_EQ(vm->PumpTimer().interval(), 30);
}

TEST_F(MainViewModelTest, ApplyAudioSettingsPassesEveryValueInOrder) {
  auto& vm = h_.Make();
  h_.settings().InputDeviceId = QStringLiteral("aa");
  h_.settings().OutputDeviceId = QStringLiteral("bb");
  h_.settings().InputMode = Interop::InputMode::Continuous;
  h_.settings().OutputVolume = 1.5f;
  vm.ApplyAudioSettings();
  // Six setters, all on the handle of this view model's own client.
  EXPECT_EQ(Fake().setter_handles, std::vector<qv_client*>(6, vm.Client().Handle()));
  // The threshold and the input volume were not changed in this test and go down all the same: the
  // call passes the whole set and not only what differs.
  EXPECT_EQ(h_.TakeSetterCalls(), Strings({"input_device(aa)", "output_device(bb)", "input_mode(2)",
                                           "vad_threshold_db(-40)", "input_volume(1)", "output_volume(1.5)"}));
}

struct LevelCase {
  float db;
  double percent;
};

// The bar follows (dB + 60) / 60 * 100, held between 0 and 100. So -30 gives 50, while -96 would
// give -60 and is raised to 0, and 6 would give 110 and is cut to 100.
TEST_F(MainViewModelTest, InputLevelPercentMapsMinus60To0DbOntoTheBar) {
  auto& vm = h_.Make();
  // The meter shows 0 unless connected, so without this the rows above 0 percent would fail.
  h_.Handle({"notifyconnectstatus status=2"});
  for (const LevelCase row : {LevelCase{-96.0f, 0.0}, LevelCase{-60.0f, 0.0}, LevelCase{-30.0f, 50.0},
                              LevelCase{0.0f, 100.0}, LevelCase{6.0f, 100.0}}) {
    Fake().input_level_db = row.db;
    vm.Pump();
    EXPECT_DOUBLE_EQ(vm.InputLevelPercent(), row.percent) << row.db;
  }
}

TEST_F(MainViewModelTest, DependentPropertiesAreNotifiedInOrderAfterTheirSource) {
  auto& vm = h_.Make();
  h_.Handle({"channellist cid=10 name=Lobby"});
  NotificationRecorder recorder(vm);

  h_.Handle({"notifyconnectstatus status=1"});
  // One change of the state announces all that is computed from it, the ping text and the meter
  // too, as both are empty or zero without a connection.
  EXPECT_EQ(recorder.Take(), QStringList({"State", "IsConnected", "ConnectionText", "PingText", "InputLevelPercent"}));
  EXPECT_EQ(vm.ConnectionText(), "Connecting...");

  // Not connected yet: the shown figures stay empty.
  vm.Pump();
  // The figures themselves change, but the text and the percentage made from them do not, so only
  // the sources are announced.
  EXPECT_EQ(recorder.Take(), QStringList({"Ping", "InputLevel"}));

  vm.SetSelectedNode(h_.ChannelById(10).get());
  EXPECT_EQ(recorder.Take(),
            QStringList({"SelectedNode", "SelectedChannel", "SelectedUser", "InfoTitle", "InfoLines"}));
  EXPECT_EQ(vm.SelectedChannel(), h_.ChannelById(10).get());
  EXPECT_EQ(vm.SelectedUser(), nullptr);

  vm.SetSteam(std::nullopt);
  // The same value again is announced again: this setter does not compare, unlike the mute
  // setters.
  vm.SetSteam(std::nullopt);
  EXPECT_EQ(recorder.Take(), QStringList({"Steam", "IsSignedIn", "SteamName", "SignInText", "Steam", "IsSignedIn",
                                          "SteamName", "SignInText"}));

  h_.Handle({"notifyconnectstatus status=2"});
  EXPECT_EQ(recorder.Take(), QStringList({"State", "IsConnected", "ConnectionText", "PingText", "InputLevelPercent"}));
  EXPECT_TRUE(vm.IsConnected());

  Fake().ping = 9;
  Fake().input_level_db = -20.0f;
  vm.Pump();
  // Now connected, each figure is followed at once by what is computed from it, before the next
  // figure.
  EXPECT_EQ(recorder.Take(), QStringList({"Ping", "PingText", "InputLevel", "InputLevelPercent"}));
}

// The ping and the meter describe a connection: while connecting the native
// ping is only its first guess, and after a loss nothing is measured.
TEST_F(MainViewModelTest, PingAndMeterShowOnlyWhileConnected) {
  struct Step {
    const char* name;
    const char* status;
    int native_ping;
    float native_level_db;
    const char* ping_text;
    double level_percent;
  };
  const Step steps[] = {
      {"before any connection", nullptr, 0, -96.0f, "", 0.0},
      {"connecting", "notifyconnectstatus status=1", 200, -30.0f, "", 0.0},
      {"connected", "notifyconnectstatus status=2", 7, -30.0f, "ping 7 ms", 50.0},
      {"lost", "notifyconnectstatus status=0", 7, -30.0f, "", 0.0},
      {"connecting again", "notifyconnectstatus status=1", 200, -30.0f, "", 0.0},
      {"never connected", "notifyconnectstatus status=0", 200, -30.0f, "", 0.0},
  };
  auto& vm = h_.Make();
  // One view model goes through all the rows, so their order matters: "lost" means something only
  // after "connected".
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    // In the "lost" row the fake still answers 7 ms and -30 dB, so the empty text there comes from
    // the state and not from missing figures.
    Fake().ping = step.native_ping;
    Fake().input_level_db = step.native_level_db;
    // A null status sends no event and leaves the state as construction made it.
    if (step.status != nullptr) h_.Handle({step.status});
    vm.Pump();
    EXPECT_EQ(vm.PingText().toStdString(), step.ping_text);
    EXPECT_DOUBLE_EQ(vm.InputLevelPercent(), step.level_percent);
  }
}

TEST_F(MainViewModelTest, ActivatingAnUnreadTabClearsItsMark) {
  auto& vm = h_.Make();
  h_.Connected();
  h_.Handle({"chat scope=3 msg=hi from=ann fromuid=u9"});
  // The message went to the server tab while another tab was active, or there would be no mark to
  // clear.
  ASSERT_TRUE(vm.ServerTab().HasUnread());
  NotificationRecorder vm_recorder(vm);
  NotificationRecorder tab_recorder(vm.ServerTab());
  vm.SetActiveTab(&vm.ServerTab());
  EXPECT_EQ(vm_recorder.Take(), QStringList({"ActiveTab"}));
  // The tab announces its own three changes, apart from the view model's single one, so a view of
  // the tab's header needs to follow only the tab.
  EXPECT_EQ(tab_recorder.Take(), QStringList({"HasUnread", "HeaderText", "UnreadCount"}));
}

TEST_F(MainViewModelTest, NodesAndTabsTheViewModelDoesNotHoldSelectAsNothing) {
  auto& vm = h_.Make();
  h_.Connected();
  // Has the same id as a client that is known, so the test shows that the object itself is
  // compared and not its id.
  Models::ClientNode stranger(2);
  vm.SetSelectedNode(h_.ClientById(2).get());
  vm.SetSelectedNode(&stranger);
  // An unknown node clears the selection instead of leaving client 2 selected. The view model then
  // holds no pointer to an object whose lifetime it does not control.
  EXPECT_EQ(vm.SelectedNode(), nullptr);
  Models::ChatTab loose(Models::ChatTab::kChannel);
  vm.SetActiveTab(&loose);
  EXPECT_EQ(vm.ActiveTab(), nullptr);
  vm.SetActiveTab(&vm.ServerTab());
  EXPECT_EQ(vm.ActiveTab(), &vm.ServerTab());
}

TEST_F(MainViewModelTest, ViewsReadAndWriteThePropertiesThroughTheMetaObject) {
  auto& vm = h_.Make();
  h_.Connected();
  // The name is looked up as text at run time, as views do it, so a renamed property compiles and
  // fails only here.
  EXPECT_EQ(vm.property("Tree").value<QObject*>(), vm.TreeModel());
  EXPECT_EQ(vm.property("Tabs").value<QObject*>(), vm.TabsModel());
  EXPECT_EQ(vm.property("ServerTab").value<QObject*>(), &vm.ServerTab());
  EXPECT_EQ(vm.property("State").toInt(), 2);
  EXPECT_EQ(vm.property("Self").value<QObject*>(), h_.ClientById(1).get());
  EXPECT_EQ(vm.property("CurrentChannelId").toULongLong(), 10u);

  ASSERT_TRUE(vm.setProperty("SelectedNode", QVariant::fromValue(h_.ClientById(2).get())));
  EXPECT_EQ(vm.SelectedUser(), h_.ClientById(2).get());
  EXPECT_EQ(vm.property("SelectedUser").value<QObject*>(), h_.ClientById(2).get());
  ASSERT_TRUE(vm.setProperty("ActiveTab", QVariant::fromValue(&vm.ServerTab())));
  EXPECT_EQ(vm.ActiveTab(), &vm.ServerTab());
  ASSERT_TRUE(vm.setProperty("MicrophoneMuted", true));
  EXPECT_TRUE(vm.MicrophoneMuted());
  ASSERT_TRUE(vm.setProperty("ShowTimestamps", false));
  EXPECT_FALSE(vm.ShowTimestamps());

  // The account shows; its ticket does not.
  EXPECT_FALSE(vm.property("Steam").isValid());
  vm.SetSteam(SteamSession{.Token = QStringLiteral("secret"), .SteamId = "765", .Name = "S", .Avatar = "a"});
  const QVariant steam = vm.property("Steam");
  const QMetaObject& meta = SteamSession::staticMetaObject;
  // Read through the type's meta-object, which is how a view reaches the fields of a value that is
  // not a QObject.
  EXPECT_EQ(meta.property(meta.indexOfProperty("Name")).readOnGadget(steam.constData()).toString(), "S");
  // The token is a plain member with no property, so a view that can read the name has no way to
  // it.
  EXPECT_EQ(meta.indexOfProperty("Token"), -1);
}

struct InfoCase {
  const char* label;
  const char* events;  // handled after the standard connection
  const char* select;  // "server", "channel:<id>", "client:<id>" or ""
  const char* title;
  const char* lines;  // joined by "|"
};

void PrintTo(const InfoCase& row, std::ostream* os) { *os << row.label; }

class InfoPanelTest : public testing::TestWithParam<InfoCase> {
 protected:
  ViewModelHarness h_;
};

TEST_P(InfoPanelTest, ShowsTheSelectedNodesDetails) {
  const auto& row = GetParam();
  auto& vm = h_.Make();
  h_.Connected();
  // Rows without an event show the details of the standard connection as it is.
  if (*row.events != '\0') h_.Handle({row.events});
  const QString select = QString::fromUtf8(row.select);
  if (select == "server") {
    vm.SetSelectedNode(&vm.ServerRoot());
  } else if (select.startsWith("channel:")) {
    // "channel:" has 8 characters, so the id starts at index 8; "client:" below has 7.
    vm.SetSelectedNode(h_.ChannelById(select.mid(8).toULongLong()).get());
  } else if (select.startsWith("client:")) {
    vm.SetSelectedNode(h_.ClientById(static_cast<uint16_t>(select.mid(7).toUInt())).get());
  }
  EXPECT_EQ(vm.InfoTitle(), QString::fromUtf8(row.title));
  // The details are compared as one text, so a missing or extra line fails as well as a wrong one.
  EXPECT_EQ(vm.InfoLines().join(u'|'), QString::fromUtf8(row.lines));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Nodes, InfoPanelTest, testing::Values(
    InfoCase{"nothing", "", "", "Nothing selected", ""},
    InfoCase{"plain_client", "", "client:2", "Echo", "User|Id: echo-uid"},
    InfoCase{"admin_who_cannot_speak", "userupdated clid=2 admin=1 can_speak=0 away=1", "client:2", "Echo",
             "Admin|Id: echo-uid|Not allowed to speak|admin, cannot speak, away"},
    InfoCase{"channel_with_limit", "channellist cid=10 name=Lobby topic=Talk max_users=8 locked=1|cid=11 name=Music",
             "channel:10", "Lobby", "Talk|2 of 8 here|Password protected"},
    InfoCase{"channel_without_limit", "", "channel:11", "Music", "0 here"},
    InfoCase{"server_as_user", "serverupdated max_users=32 motd=Welcome", "server", "Room",
             "2/32 connected|Welcome|You are a user"},
    InfoCase{"server_as_admin", "yourperms admin=1", "server", "Room", "2/32 connected|You are an admin"}),
    [](const testing::TestParamInfo<InfoCase>& row) { return std::string(row.param.label); });
// clang-format on

TEST_F(MainViewModelTest, ThePanelFollowsChangesToTheSelectedNodeItself) {
  auto& vm = h_.Make();
  h_.Connected();
  vm.SetSelectedNode(h_.ClientById(2).get());
  NotificationRecorder recorder(vm);
  h_.Handle({"userupdated clid=2 away=1"});
  // The one event changes three properties of the node, and each announces the title and the lines
  // again, which makes 3 * 2 = 6. They are not gathered into one pair.
  EXPECT_EQ(recorder.Take(), QStringList({"InfoTitle", "InfoLines", "InfoTitle", "InfoLines", "InfoTitle",
                                          "InfoLines"}));  // "Away", "StatusBrush", "StatusText"
  EXPECT_EQ(vm.InfoLines().last(), "away");
  h_.Handle({"userupdated clid=2 name=Echo2"});
  // A name changes a single property and so gives one pair.
  EXPECT_EQ(recorder.Take(), QStringList({"InfoTitle", "InfoLines"}));
  EXPECT_EQ(vm.InfoTitle(), "Echo2");
  // A node no longer selected is no longer followed.
  vm.SetSelectedNode(nullptr);
  // Clearing the selection announces changes of its own, which are dropped here so that only the
  // next event counts.
  recorder.Take();
  h_.Handle({"userupdated clid=2 name=Echo3"});
  // The node itself still changes its name. That nothing arrives shows the view model let go of it
  // when the selection was cleared; otherwise the panel would be announced for a node it does not
  // show.
  EXPECT_TRUE(recorder.Take().isEmpty());
}

}  // namespace
}  // namespace Quorvelle::App::ViewModels
