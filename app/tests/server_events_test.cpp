// The server events as the main view model handles them: the dispatch table,
// the welcome and permissions, the channel and user lists, joins, leaves,
// moves and updates, chat and history lines, and the tree they build.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QSignalSpy>
#include <algorithm>
#include <limits>

#include "app/tests/notification_recorder.h"
#include "app/tests/support/view_model_harness.h"

namespace Quorvelle::App::ViewModels {
namespace {

using Interop::Testing::Fake;
using Testing::BarSeparated;
using Testing::LineTexts;
using Testing::NotificationRecorder;
using Testing::Strings;
using Testing::ViewModelHarness;

// Feeds events in the server's text form to a view model built by the harness, then compares the
// tabs, tree, status, sounds, sent commands and engine calls that result. Within an event "|"
// separates rows and "\s" stands for a blank. Make comes first in a test; Connected then gives a
// server "Room" with channels Lobby (10) and Music (11), the own client 1 "me" and Echo (2), both
// in Lobby, whose tab is active. The harness's Take functions hand over what was recorded and
// clear it, so each check sees what happened since the last one.
class ServerEventsTest : public testing::Test {
 protected:
  ViewModelHarness h_;
};

// --- Events that speak in the server tab ------------------------------------

struct DispatchCase {
  const char* label;
  const char* event;
  const char* lines;   // added to the server tab, "|" between
  const char* status;  // StatusText afterwards
  const char* sounds;  // "|" between
  bool server_tab_active;
  // False in rows that add a line for two reasons: kicked and banned make the server tab the
  // active one, while the connect error, lost connection and error rows leave Lobby active and
  // still set no mark. The notice, audio and lost events rows do set it.
  bool server_tab_unread;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// row type. Without it a failing row would be printed as raw bytes instead of its label.
void PrintTo(const DispatchCase& row, std::ostream* os) { *os << row.label; }

class DispatchTest : public testing::TestWithParam<DispatchCase> {
 protected:
  // GoogleTest constructs a new fixture for each row, so no tab, line or sound carries over from
  // one row to the next.
  ViewModelHarness h_;
};

TEST_P(DispatchTest, HandlesTheEventByItsExactName) {
  const auto& row = GetParam();
  auto& vm = h_.Make();
  h_.Connected();  // the Lobby tab is active
  // Building and connecting the view model already writes lines to the server tab. The count taken
  // here lets the check below look at just the lines the row's event added.
  const auto before = vm.ServerTab().Lines().Count();
  h_.Handle({row.event});
  EXPECT_EQ(h_.ServerLines().mid(before), BarSeparated(row.lines));
  EXPECT_EQ(vm.StatusText(), QString::fromUtf8(row.status));
  EXPECT_EQ(h_.TakeSounds(), BarSeparated(row.sounds));
  EXPECT_EQ(vm.ActiveTab() == &vm.ServerTab(), row.server_tab_active);
  EXPECT_EQ(vm.ServerTab().HasUnread(), row.server_tab_unread);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Events, DispatchTest, testing::Values(
    DispatchCase{"connect_error", "notifyconnecterror id=5 msg=refused", "* Could not connect: refused", "refused", "", false, false},
    DispatchCase{"connection_lost", "notifyconnectionlost reasonmsg=timed\\sout", "* Connection lost: timed out", "Connection lost", "disconnected", false, false},
    DispatchCase{"error", "error id=3 msg=bad\\spassword", "* Server: bad password", "bad password", "", false, false},
    DispatchCase{"error_id_0", "error id=0 msg=fine", "", "Connected to Room", "", false, false},
    DispatchCase{"error_without_id", "error msg=fine", "", "Connected to Room", "", false, false},
    DispatchCase{"error_id_whose_low_32_bits_are_0", "error id=4294967296 msg=x", "", "Connected to Room", "", false, false},
    DispatchCase{"kicked", "kicked reason=bye", "* You were kicked: bye", "Kicked: bye", "kicked", true, false},
    DispatchCase{"banned", "banned", "* You were banned: ", "Banned: ", "banned", true, false},
    DispatchCase{"notice", "notice msg=maintenance", "* maintenance", "Connected to Room", "", false, true},
    DispatchCase{"audio_unavailable", "notifyaudiounavailable msg=cannot\\sopen\\sthe\\scapture\\sdevice", "* Audio unavailable: cannot open the capture device.", "Connected to Room", "", false, true},
    DispatchCase{"events_lost", "notifyeventslost count=377", "* 377 server events were lost; the user list may be out of date. Reconnect to refresh it.", "Connected to Room", "", false, true},
    DispatchCase{"events_lost_without_count", "notifyeventslost", "", "Connected to Room", "", false, false},
    DispatchCase{"names_are_case_sensitive", "Notice msg=x", "", "Connected to Room", "", false, false},
    DispatchCase{"unknown_name", "frobnicate msg=x", "", "Connected to Room", "", false, false},
    DispatchCase{"no_name", "msg=x", "", "Connected to Room", "", false, false}),
    [](const testing::TestParamInfo<DispatchCase>& row) { return std::string(row.param.label); });
// clang-format on

TEST_F(ServerEventsTest, ADisconnectedStatusResetsEvenWhenAlreadyDisconnected) {
  auto& vm = h_.Make();
  h_.Handle({"channellist cid=10 name=Lobby", "userlist clid=3 name=x cid=10"});
  ASSERT_EQ(vm.Tree().Count(), 1);
  // Made after the lists were handled, so it records the notifications of the reset alone.
  NotificationRecorder recorder(vm);
  h_.Handle({"notifyconnectstatus status=0"});
  EXPECT_EQ(vm.Tree().Count(), 0);
  EXPECT_EQ(vm.Clients().Count(), 0);
  // No connection was made before, so the status does not change and no "State" notification may
  // come, although the tree and the clients are cleared all the same.
  EXPECT_FALSE(recorder.Take().contains("State"));
}

// --- Welcome, permissions and server details ----------------------------------

TEST_F(ServerEventsTest, AWelcomeWithoutKeysUsesTheDefaults) {
  auto& vm = h_.Make();
  const auto before = vm.ServerTab().Lines().Count();
  h_.Handle({"welcome"});
  EXPECT_EQ(vm.ServerName(), "Quorvelle");
  EXPECT_EQ(vm.ServerRoot().DisplayName(), "Quorvelle");
  EXPECT_EQ(vm.ServerRoot().WelcomeMessage(), "");
  EXPECT_EQ(vm.ServerRoot().SlotsTotal(), 32);
  EXPECT_EQ(vm.ServerTab().Title(), "Quorvelle");
  EXPECT_EQ(vm.StatusText(), "Connected to Quorvelle");
  EXPECT_FALSE(vm.IsAdmin());
  EXPECT_FALSE(vm.CanSpeak());
  EXPECT_FALSE(vm.CanCreateChannel());
  // With neither a message nor an admin role in the welcome there is nothing to say, so the tab
  // gains no line, not even an empty one.
  EXPECT_EQ(vm.ServerTab().Lines().Count(), before);
  EXPECT_EQ(h_.TakeSounds(), QStringList({"connected"}));
  EXPECT_TRUE(h_.TakeSent().empty());
}

// The empty perms value grants nothing by itself; speaking and creating channels are allowed here
// because of the admin key, which counts as set without a value.
TEST_F(ServerEventsTest, AWelcomeToAnAdminShowsTheMessageAndTheRoleButPlaysNoAdminSound) {
  auto& vm = h_.Make();
  NotificationRecorder recorder(vm);
  h_.Handle({"welcome server=Room motd=Hello\\sall max_users=8 admin perms="});
  // The tab holds one line from start-up before the welcome, which mid(1) skips. The server's
  // message comes before the line about the role.
  EXPECT_EQ(h_.ServerLines().mid(1), QStringList({"* Hello all", "* You are an admin on this server."}));
  EXPECT_EQ(vm.ServerRoot().SlotsTotal(), 8);
  EXPECT_EQ(vm.ServerTab().Title(), "Room");
  EXPECT_TRUE(vm.CanSpeak());
  EXPECT_TRUE(vm.CanCreateChannel());
  EXPECT_EQ(h_.TakeSounds(), QStringList({"connected"}));
  // The whole list is compared, so a second notification of the same property or a different order
  // fails too.
  EXPECT_EQ(recorder.Take(), QStringList({"ServerName", "StatusText", "IsAdmin", "InfoLines"}));
}

TEST_F(ServerEventsTest, FlagsSetBeforeConnectingReachTheServerOnceAfterTheWelcome) {
  auto& vm = h_.Make();
  vm.SetMicrophoneMuted(true);
  h_.Handle({"notifyconnectstatus status=1"});
  // Status 1 comes before the session is ready for commands, so the mute must wait. Emptying the
  // record here also means that the single command expected below was sent after this point.
  EXPECT_TRUE(h_.TakeSent().empty());
  h_.Handle({"notifyconnectstatus status=2", "welcome server=Room"});
  // All three flags travel in one command, with the unset ones as 0, so the server gets the
  // complete state and not just the flag that changed.
  EXPECT_EQ(h_.TakeSent(), Strings({"setstatus mic_muted=1 speakers_muted=0 away=0"}));
}

// The counterpart of the test above: with every flag at its default the command is left out
// altogether, rather than sent with three zeros.
TEST_F(ServerEventsTest, NoStatusFollowsTheWelcomeWhenNoFlagIsSet) {
  h_.Make();
  h_.Handle({"notifyconnectstatus status=2", "welcome server=Room"});
  EXPECT_TRUE(h_.TakeSent().empty());
}

struct PermsCase {
  const char* label;
  const char* event;
  bool can_speak;
  bool can_create_channel;
};

void PrintTo(const PermsCase& row, std::ostream* os) { *os << row.label; }

class PermsTest : public testing::TestWithParam<PermsCase> {
 protected:
  ViewModelHarness h_;
};

// The perms text is searched, not split into keys: "can_speak=1" contains "speak=1" and so grants
// speaking, while "speak=0" does not. An admin has both rights with no perms at all, but "admin=0"
// counts as no admin, and then the perms text decides.
TEST_P(PermsTest, TheGrantsAreFoundAsSubstringsAndAdminsHaveAll) {
  const auto& row = GetParam();
  auto& vm = h_.Make();
  h_.Handle({row.event});
  EXPECT_EQ(vm.CanSpeak(), row.can_speak);
  EXPECT_EQ(vm.CanCreateChannel(), row.can_create_channel);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Perms, PermsTest, testing::Values(
    PermsCase{"speak_only", "yourperms perms=speak=1", true, false},
    PermsCase{"inside_a_longer_word", "yourperms perms=can_speak=1", true, false},
    PermsCase{"create_only", "yourperms perms=createchannel=1,speak=0", false, true},
    PermsCase{"both", "yourperms perms=speak=1,createchannel=1", true, true},
    PermsCase{"none", "yourperms perms=", false, false},
    PermsCase{"admin_without_perms", "yourperms admin", true, true},
    PermsCase{"admin_0", "yourperms admin=0 perms=speak=1", true, false}),
    [](const testing::TestParamInfo<PermsCase>& row) { return std::string(row.param.label); });
// clang-format on

TEST_F(ServerEventsTest, BecomingAnAdminPlaysItsSoundOnceAndOnlyForYourperms) {
  auto& vm = h_.Make();
  h_.Handle({"yourperms admin", "yourperms admin"});
  EXPECT_TRUE(vm.IsAdmin());
  // The second event finds the role already held. The sound belongs to the change from non-admin
  // to admin, so two events give one sound.
  EXPECT_EQ(h_.TakeSounds(), QStringList({"admin"}));
  // The role is taken away first so that the welcome really turns a non-admin into an admin. Even
  // then the welcome plays its own sound and not the admin one.
  h_.Handle({"yourperms admin=0", "welcome admin=1"});
  EXPECT_EQ(h_.TakeSounds(), QStringList({"connected"}));
}

TEST_F(ServerEventsTest, AServerUpdateChangesWhatItCarriesSilently) {
  auto& vm = h_.Make();
  h_.Connected();
  // Carries the message alone; the name and the slot count must keep their values instead of
  // falling back to the defaults that a welcome without keys uses.
  h_.Handle({"serverupdated motd=New"});
  EXPECT_EQ(vm.ServerName(), "Room");
  EXPECT_EQ(vm.ServerRoot().WelcomeMessage(), "New");
  EXPECT_EQ(vm.ServerRoot().SlotsTotal(), 32);
  // Counted between the two updates, so a line written for the new name, the new limit or the
  // status text would show in the check below.
  const auto lines = vm.ServerTab().Lines().Count();
  h_.Handle({"serverupdated server=Hall max_users=12"});
  EXPECT_EQ(vm.ServerName(), "Hall");
  EXPECT_EQ(vm.ServerRoot().DisplayName(), "Hall");
  EXPECT_EQ(vm.ServerRoot().WelcomeMessage(), "New");
  EXPECT_EQ(vm.ServerRoot().SlotsTotal(), 12);
  EXPECT_EQ(vm.ServerTab().Title(), "Hall");
  EXPECT_EQ(vm.StatusText(), "Connected to Hall");
  EXPECT_EQ(vm.ServerTab().Lines().Count(), lines);
  EXPECT_TRUE(h_.TakeSounds().isEmpty());
}

// A limit past the int range is held at its end, not cut to its low 32 bits
// (2^32 + 8 would read as 8 and 2^31 as a negative count).
struct LimitCase {
  const char* label;
  const char* value;
  // Values inside the int range pass unchanged, negative ones included: -3 stays -3. 2147483648 is
  // one too large and is held at 2147483647, and -4294967296 is held at the smallest int, not cut
  // to 0.
  int shown;
};

void PrintTo(const LimitCase& row, std::ostream* os) { *os << row.label; }

class UserLimitTest : public testing::TestWithParam<LimitCase> {
 protected:
  ViewModelHarness h_;
};

TEST_P(UserLimitTest, EveryReaderOfMaxUsersKeepsItInRange) {
  const auto& row = GetParam();
  auto& vm = h_.Make();
  const QByteArray value(row.value);
  // The pointer from constData points into a temporary byte array, which lives until the end of
  // this full expression and so until Handle has returned. Storing the pointer in a variable first
  // would leave it dangling.
  h_.Handle({("welcome server=Room max_users=" + value).constData()});
  EXPECT_EQ(vm.ServerRoot().SlotsTotal(), row.shown) << "welcome";
  // Moves the limit away from the value the welcome set. Otherwise the next check would pass even
  // if serverupdated ignored the key.
  h_.Handle({"serverupdated max_users=1"});
  h_.Handle({("serverupdated max_users=" + value).constData()});
  EXPECT_EQ(vm.ServerRoot().SlotsTotal(), row.shown) << "serverupdated";
  h_.Handle({("channellist cid=10 name=Lobby max_users=" + value).constData()});
  const auto lobby = h_.ChannelById(10);
  ASSERT_TRUE(lobby);
  EXPECT_EQ(lobby->MaxClients(), row.shown) << "channellist";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Limits, UserLimitTest, testing::Values(
    LimitCase{"ordinary", "8", 8},
    LimitCase{"largest_int", "2147483647", std::numeric_limits<int>::max()},
    LimitCase{"two_to_the_31", "2147483648", std::numeric_limits<int>::max()},
    LimitCase{"two_to_the_32_plus_8", "4294967304", std::numeric_limits<int>::max()},
    LimitCase{"largest_long", "9223372036854775807", std::numeric_limits<int>::max()},
    LimitCase{"negative", "-3", -3},
    LimitCase{"below_the_int_range", "-4294967296", std::numeric_limits<int>::min()}),
    [](const testing::TestParamInfo<LimitCase>& row) { return std::string(row.param.label); });
// clang-format on

// --- Channels -----------------------------------------------------------------

TEST_F(ServerEventsTest, AChannelListUpdatesChannelsInPlaceAndTakesSharedValuesFromRowZero) {
  auto& vm = h_.Make();
  // Row zero has two roles: it describes channel 10 and supplies topic and max_users to later rows
  // that lack them, so Music gets "Shared" and 4. A key in a later row, such as locked, stays with
  // that row. The row with id 0 makes no channel.
  h_.Handle({"channellist topic=Shared cid=10 name=Lobby max_users=4|cid=11 name=Music locked|cid=0 name=Skipped"});
  const auto lobby = h_.ChannelById(10);
  const auto music = h_.ChannelById(11);
  ASSERT_TRUE(lobby && music);
  EXPECT_EQ(vm.Channels().Count(), 2);
  EXPECT_EQ(music->Topic(), "Shared");
  EXPECT_EQ(music->MaxClients(), 4);
  EXPECT_TRUE(music->HasPassword());
  EXPECT_FALSE(lobby->HasPassword());
  EXPECT_EQ(h_.Tree(), "Quorvelle[Lobby[],Music[]]");

  // Rows without names keep the old names; the nodes are the same objects.
  h_.Handle({"channellist cid=11|cid=10 topic=New"});
  // Compares the pointers, not the contents: views may hold these nodes, so a new list has to
  // update them and not put new ones in their place.
  EXPECT_EQ(h_.ChannelById(10), lobby);
  EXPECT_EQ(lobby->DisplayName(), "Lobby");
  EXPECT_EQ(music->DisplayName(), "Music");
  EXPECT_EQ(lobby->Topic(), "New");
  // Music is row zero this time and has no topic, so there is nothing to fall back on and the old
  // topic is cleared. The topic in the second row does not reach back to it. The name differs from
  // topic and lock in this: when missing, it is kept.
  EXPECT_EQ(music->Topic(), "");
  EXPECT_FALSE(music->HasPassword());
}

TEST_F(ServerEventsTest, AChannelLeftOutOfTheListTakesItsTabAndTheActiveTabFallsBackToTheServerTab) {
  auto& vm = h_.Make();
  h_.Connected();  // own client in Lobby (10), whose tab is active
  h_.Handle({"chat scope=2 cid=11 msg=hi from=x fromuid=x"});
  // A header is the tab's title, with " *" added while the tab has unread lines. The chat line
  // opened the Music tab without making it active.
  ASSERT_EQ(h_.TabHeaders(), QStringList({"Room", "Lobby", "Music *"}));
  h_.Handle({"channellist cid=11 name=Music"});
  EXPECT_EQ(h_.TabHeaders(), QStringList({"Room", "Music *"}));
  EXPECT_EQ(vm.ActiveTab(), &vm.ServerTab());
  EXPECT_EQ(h_.Tree(), "Room[Music[]]");
  EXPECT_EQ(vm.ServerRoot().SlotsUsed(), 2);  // clients outside the tree still count
}

// --- Clients ------------------------------------------------------------------

TEST_F(ServerEventsTest, AUserListRowTakesAKeyItLacksFromRowZero) {
  h_.Make();
  // The second row has neither cid nor away, so client 6 lands in channel 1 and is away like
  // client 5. Its own name wins over the one in row zero.
  h_.Handle({"channellist cid=1 name=A", "userlist clid=5 name=five cid=1 away=1|clid=6 name=six"});
  EXPECT_TRUE(h_.ClientById(5)->Away());
  EXPECT_TRUE(h_.ClientById(6)->Away());
  EXPECT_EQ(h_.ClientById(6)->ChannelId, 1u);
}

TEST_F(ServerEventsTest, AUserListReplacesEveryClientAndFocusesTheOwnChannel) {
  auto& vm = h_.Make();
  h_.Connected();
  const auto echo = h_.ClientById(2);
  h_.Handle({"userlist clid=1 name=me cid=11 uid=own-uid|clid=3 name=Zed cid=11"});
  EXPECT_NE(h_.ClientById(1), nullptr);
  EXPECT_EQ(h_.ClientById(2), nullptr);
  EXPECT_EQ(h_.Tree(), "Room[Lobby[],Music[me,Zed]]");
  // The list puts the own client in Music without any usermoved event. Handling the list must
  // therefore focus the own channel itself, which is why the Music tab becomes active.
  EXPECT_EQ(vm.ActiveTab()->Title(), "Music");
  EXPECT_TRUE(h_.ClientById(1)->IsSelf());
  EXPECT_FALSE(h_.ClientById(3)->IsSelf());
  EXPECT_EQ(vm.ServerRoot().SlotsUsed(), 2);
}

TEST_F(ServerEventsTest, ALocalMuteStaysWithThePersonNotWithTheId) {
  auto& vm = h_.Make();
  h_.Connected();
  vm.SetLocallyMuted(*h_.ClientById(2), true);
  EXPECT_EQ(h_.TakeSetterCalls(), Strings({"client_muted(2,1)"}));
  // A new list holds the same person under the same id: still muted.
  h_.Handle({"userlist clid=1 name=me cid=10|clid=2 name=Echo cid=10"});
  EXPECT_TRUE(h_.ClientById(2)->LocallyMuted());
  EXPECT_FALSE(h_.ClientById(1)->LocallyMuted());
  EXPECT_EQ(h_.ClientById(2)->StatusText(), "muted locally");
  EXPECT_TRUE(h_.TakeSetterCalls().empty());

  // The id is given to someone else after a leave: the engine unmutes it.
  h_.Handle({"userleft clid=2", "userjoined clid=2 name=Carol cid=10"});
  // Both events are handled before the calls are taken, so this fixes that exactly one unmute
  // reaches the engine, not which of the two events sends it. Without that call Carol would be
  // silent from the start.
  EXPECT_EQ(h_.TakeSetterCalls(), Strings({"client_muted(2,0)"}));
  EXPECT_FALSE(h_.ClientById(2)->LocallyMuted());

  vm.SetLocallyMuted(*h_.ClientById(2), true);
  vm.SetLocallyMuted(*h_.ClientById(2), false);
  // Drops the calls made by the two setters just above, so the check after the leave sees what the
  // leave itself causes.
  h_.TakeSetterCalls();
  h_.Handle({"userleft clid=2"});
  EXPECT_TRUE(h_.TakeSetterCalls().empty()) << "an unmuted client leaves nothing to forget";

  // A new list that leaves the muted person out counts as a leave.
  h_.Handle({"userjoined clid=3 name=Dan cid=10"});
  vm.SetLocallyMuted(*h_.ClientById(3), true);
  h_.TakeSetterCalls();
  h_.Handle({"userlist clid=1 name=me cid=10|clid=3 name=Dan cid=10"});
  EXPECT_TRUE(h_.TakeSetterCalls().empty()) << "still listed, still muted";
  // Dan is missing from the list and no userleft comes for him. When Eve then joins under id 3,
  // she must be heard like any stranger.
  h_.Handle({"userlist clid=1 name=me cid=10", "userjoined clid=3 name=Eve cid=10"});
  EXPECT_EQ(h_.TakeSetterCalls(), Strings({"client_muted(3,0)"}));
  EXPECT_FALSE(h_.ClientById(3)->LocallyMuted());
}

TEST_F(ServerEventsTest, AResetForgetsEveryLocalMute) {
  auto& vm = h_.Make();
  h_.Connected();
  h_.Handle({"userjoined clid=7 name=Bob cid=10"});
  vm.SetLocallyMuted(*h_.ClientById(2), true);
  vm.SetLocallyMuted(*h_.ClientById(7), true);
  h_.TakeSetterCalls();
  h_.Handle({"notifyconnectstatus status=0"});
  auto calls = h_.TakeSetterCalls();
  // The order in which the mutes are released is not part of what is promised, so the calls are
  // sorted before they are compared.
  std::sort(calls.begin(), calls.end());
  EXPECT_EQ(calls, Strings({"client_muted(2,0)", "client_muted(7,0)"}));

  // On the next server, id 7 is a stranger.
  h_.Connected();
  h_.Handle({"userjoined clid=7 name=Carol cid=10"});
  EXPECT_FALSE(h_.ClientById(7)->LocallyMuted());
  h_.Handle({"notifyconnectstatus status=0"});
  // The first reset released both mutes and nobody was muted in the second session. A call here
  // would mean that a mute had outlived its session.
  EXPECT_TRUE(h_.TakeSetterCalls().empty());
}

TEST_F(ServerEventsTest, UpsertAppliesOnlyTheKeysPresent) {
  h_.Make();
  h_.Handle(
      {"channellist cid=1 name=A",
       "userjoined clid=4 name=ann cid=1 uid=u4 admin mic_muted=1 speakers_muted=1 away=1 talking=1 can_speak=0"});
  const auto ann = h_.ClientById(4);
  EXPECT_EQ(ann->Uid, "u4");
  EXPECT_TRUE(ann->IsAdminUser() && ann->InputMuted() && ann->OutputMuted() && ann->Away() && ann->IsTalking());
  EXPECT_FALSE(ann->CanSpeak());
  // Names one key besides the id. The node held in ann is changed in place, and every key left out
  // keeps its value; resetting missing ones would clear the mutes and the admin mark on each small
  // update.
  h_.Handle({"userupdated clid=4 away=0"});
  EXPECT_FALSE(ann->Away());
  EXPECT_EQ(ann->DisplayName(), "ann");
  EXPECT_EQ(ann->ChannelId, 1u);
  EXPECT_EQ(ann->Uid, "u4");
  EXPECT_TRUE(ann->InputMuted() && ann->IsAdminUser() && !ann->CanSpeak());
}

TEST_F(ServerEventsTest, JoinsAndLeavesAreAnnouncedInAnExistingChannelTabOnly) {
  auto& vm = h_.Make();
  h_.Connected();  // the Lobby tab exists, the Music tab does not
  h_.Handle({"userjoined clid=3 name=ann cid=10", "userjoined clid=4 name=bob cid=11", "userleft clid=3 msg=gone",
             "userleft clid=4", "userjoined clid=5 name=cid cid=10", "userleft clid=5"});
  // With false a missing tab gives null and none is made, so looking for a tab does not change
  // what the test is about.
  const auto lobby = vm.TabForChannel(10, false);
  // Bob's join and leave are absent because Music has no tab to show them in, and they must not
  // open one. The msg of a leave appears in parentheses, and without it the parentheses go too.
  EXPECT_EQ(LineTexts(*lobby), QStringList({"* ann joined.", "* ann left (gone).", "* cid joined.", "* cid left."}));
  EXPECT_EQ(vm.TabForChannel(11, false), nullptr);
  // Sounds do not depend on a tab: the six events give six sounds in their order, bob's two among
  // them.
  EXPECT_EQ(h_.TakeSounds(),
            QStringList({"user_joined", "user_joined", "user_left", "user_left", "user_joined", "user_left"}));

  // Changed after the view model was made, so the setting has to be read when an event is handled.
  // It silences the lines only: the tab stays at 4 while both sounds still play.
  h_.settings().NotifyOnJoinLeave = false;
  h_.Handle({"userjoined clid=6 name=dan cid=10", "userleft clid=6"});
  EXPECT_EQ(lobby->Lines().Count(), 4);
  EXPECT_EQ(h_.TakeSounds(), QStringList({"user_joined", "user_left"}));
}

TEST_F(ServerEventsTest, EventsForClientsNotHeldChangeNothing) {
  auto& vm = h_.Make();
  h_.Connected();
  NotificationRecorder recorder(vm);
  // An update for an unknown id must not create the client; among these single-user events that is
  // left to userjoined. The count stays at 2, the own client and Echo.
  h_.Handle({"userleft clid=9", "usermoved clid=9 cid=11", "userupdated clid=9 name=ghost"});
  EXPECT_TRUE(h_.TakeSounds().isEmpty());
  EXPECT_TRUE(recorder.Take().isEmpty());  // not even a rebuild's "InfoLines"
  EXPECT_EQ(vm.Clients().Count(), 2);
}

TEST_F(ServerEventsTest, AMoveRebuildsAndTheOwnMoveFocusesTheNewChannel) {
  auto& vm = h_.Make();
  h_.Connected();
  h_.Handle({"usermoved clid=2 cid=11"});
  EXPECT_EQ(h_.Tree(), "Room[Lobby[me],Music[Echo]]");
  // Someone else's move changes the tree but must not pull the user out of the tab being read. The
  // own move below does switch it.
  EXPECT_EQ(vm.ActiveTab()->Title(), "Lobby");
  h_.Handle({"usermoved clid=1 cid=11"});
  EXPECT_EQ(h_.Tree(), "Room[Lobby[],Music[Echo,me]]");
  EXPECT_EQ(vm.ActiveTab()->Title(), "Music");
  EXPECT_EQ(vm.CurrentChannelId(), 11u);
  EXPECT_EQ(h_.ChannelById(11)->ClientCount(), 2);
  EXPECT_EQ(h_.ChannelById(10)->ClientCount(), 0);
}

// A join refused with an error, then let in: the error no longer holds, and
// only an error that named the channel joined is taken back.
// Only the own channel is heard, and a server tells a talk's end only to the
// talker's channel: a light must go out when the talker is out of reach.
// Echo talks in the lobby beside the user, Zed in Music.
TEST(TalkingLightTest, GoesOutForWhoeverIsNoLongerInTheOwnChannel) {
  // An own move puts out the lights of those outside the new channel. An event about another
  // client touches that client's light alone: when Echo moves to Music it goes out, while Zed, who
  // is in Music as well, stays lit.
  struct Row {
    const char* name;
    const char* event;
    bool echo_talking;
    bool zed_talking;
  };
  const Row rows[] = {
      {"the user moves to Zed's channel", "usermoved clid=1 cid=11", false, true},
      {"the user moves within its channel", "usermoved clid=1 cid=10", true, false},
      {"the talker beside the user moves away", "usermoved clid=2 cid=11", false, true},
      {"the talker beside the user leaves", "userleft clid=2", false, true},
      {"a talker moves into the user's channel", "usermoved clid=3 cid=10", true, true},
      {"a talker elsewhere leaves", "userleft clid=3", true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row starts from a new harness, since the events move or remove the very clients the
    // next row needs.
    ViewModelHarness h;
    h.Make();
    h.Connected();
    h.Handle({"userjoined clid=3 name=Zed cid=11 uid=zed-uid", "userupdated clid=2 talking=1",
              "userupdated clid=3 talking=1"});
    // Held as a view holds a node the tree may already have let go.
    const auto echo = h.ClientById(2);
    const auto zed = h.ClientById(3);
    ASSERT_TRUE(echo && zed);
    // Zed is lit although he talks in Music while the user is in Lobby, so a talking update is not
    // filtered by channel. Any light found out below was put out by the row's event.
    ASSERT_TRUE(echo->IsTalking() && zed->IsTalking());
    h.vm().Handle(Interop::QvCommand::Parse(QString::fromUtf8(row.event)));
    EXPECT_EQ(echo->IsTalking(), row.echo_talking);
    EXPECT_EQ(zed->IsTalking(), row.zed_talking);
  }
}

// The status is taken back when three things hold: it still comes from an error, its text has the
// joined channel's name in single quotes, and the own client moved. "Music is full" lacks the
// quotes and stays. "Kicked: 'Music'" has them but is no error, so matching the text alone would
// not be enough.
TEST_F(ServerEventsTest, AnOwnMoveIntoAChannelTakesBackTheStatusOfThatChannelsError) {
  struct Case {
    const char* name;
    std::vector<const char*> events;
    const char* status;
  };
  const Case cases[] = {
      {"the error named the channel joined",
       {"error id=5 msg=Wrong\\spassword\\sfor\\s'Music'.", "usermoved clid=1 cid=11"},
       "Connected to Room"},
      {"the error named another channel",
       {"error id=5 msg=Wrong\\spassword\\sfor\\s'Lobby'.", "usermoved clid=1 cid=11"},
       "Wrong password for 'Lobby'."},
      {"the error did not name a channel",
       {"error id=5 msg=Music\\sis\\sfull", "usermoved clid=1 cid=11"},
       "Music is full"},
      {"someone else moved",
       {"error id=5 msg=Wrong\\spassword\\sfor\\s'Music'.", "usermoved clid=2 cid=11"},
       "Wrong password for 'Music'."},
      {"a later status replaced the error",
       {"error id=5 msg=Wrong\\spassword\\sfor\\s'Music'.", "kicked reason='Music'", "usermoved clid=1 cid=11"},
       "Kicked: 'Music'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new view model for each case, because a status left by one case would otherwise be the
    // starting point of the next.
    auto& vm = h_.Make();
    h_.Connected();
    for (const char* event : c.events) h_.Handle({event});
    EXPECT_EQ(vm.StatusText(), QString::fromUtf8(c.status));
  }
}

TEST_F(ServerEventsTest, AnUpdateChangesTheNodeButTheOrderWaitsForTheNextRebuild) {
  auto& vm = h_.Make();
  h_.Connected();
  h_.Handle({"userupdated clid=2 name=zoe cid=11"});
  // The node already has its new name and channel, but its row stays where Echo's was: before "me"
  // and still under Lobby. The join that follows rebuilds the tree, which puts zoe under Music and
  // sorts ann before me.
  EXPECT_EQ(h_.Tree(), "Room[Lobby[zoe,me],Music[]]");
  h_.Handle({"userjoined clid=3 name=ann cid=10"});
  EXPECT_EQ(h_.Tree(), "Room[Lobby[ann,me],Music[zoe]]");

  NotificationRecorder recorder(vm);
  h_.Handle({"userupdated clid=1 away=1"});
  EXPECT_EQ(recorder.Take(), QStringList({"InfoLines"}));
}

TEST_F(ServerEventsTest, ClientsAreSortedByNameIgnoringCaseAndEqualNamesKeepTheirOrder) {
  h_.Make();
  h_.Handle({"channellist cid=1 name=A|cid=2 name=B",
             "userlist clid=7 name=bob cid=1|clid=3 name=carol cid=1|clid=9 name=Alice cid=1|"
             "clid=4 name=Sam cid=2 uid=first|clid=2 name=sam cid=2 uid=second|clid=8 name=SAM cid=2 uid=third|"
             "clid=5 name=lost cid=99"});
  // Sam, sam and SAM are equal when case is ignored, so they keep the order of the list (ids 4, 2,
  // 8) and are not ordered by id. This needs a stable sort; an unstable one could swap them
  // between rebuilds.
  EXPECT_EQ(h_.Tree(), "Quorvelle[A[Alice,bob,carol],B[Sam,sam,SAM]]");
  // Client 5 is in channel 99, which is not listed. It has no row in the tree but still takes a
  // slot: three in A, three in B and this one make 7.
  EXPECT_EQ(h_.vm().ServerRoot().SlotsUsed(), 7);
  EXPECT_EQ(h_.ChannelById(1)->ClientCount(), 3);
}

TEST_F(ServerEventsTest, TheOrderFollowsTheCollationOfTheUsersLocale) {
  const QLocale saved;
  // By code point the accented E comes after every plain letter, which would put Émile last.
  // English collation places it among the E names, between adam and Zoe.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  h_.Make();
  h_.Handle({"channellist cid=1 name=A",
             "userlist clid=1 name=Zoe cid=1|clid=2 name=\xC3\x89mile cid=1|clid=3 name=adam cid=1"});
  // The default locale belongs to the whole process, so it is put back before the check. The tree
  // can still be read afterwards because its order was settled when the user list was handled.
  QLocale::setDefault(saved);
  EXPECT_EQ(h_.Tree(), QString::fromUtf8("Quorvelle[A[adam,\xC3\x89mile,Zoe]]"));
}

// --- Chat -----------------------------------------------------------------------

TEST_F(ServerEventsTest, AChatLineGoesToTheTabOfItsScope) {
  auto& vm = h_.Make();
  h_.Connected();
  // Without a cid, scope 2 means the channel the user is in, and so does a missing scope. Scope 3
  // and the unknown scope 9 both end in the server tab, so a line of an unknown kind is shown and
  // not lost.
  h_.Handle({"chat scope=2 msg=to\\slobby from=Echo fromuid=echo-uid", "chat msg=no\\sscope from=Echo fromuid=echo-uid",
             "chat scope=2 cid=11 msg=music from=Echo fromuid=echo-uid", "chat scope=3 msg=all from=Echo fromuid=e",
             "chat scope=9 msg=odd from=Echo fromuid=e", "chat scope=2 msg=announce"});
  EXPECT_EQ(LineTexts(*vm.TabForChannel(10, false)), QStringList({"<Echo> to lobby", "<Echo> no scope", "* announce"}));
  EXPECT_EQ(LineTexts(*vm.TabForChannel(11, false)), QStringList({"<Echo> music"}));
  EXPECT_EQ(h_.ServerLines().mid(h_.ServerLines().size() - 2), QStringList({"<Echo> all", "<Echo> odd"}));
  EXPECT_EQ(h_.TabHeaders(), QStringList({"Room *", "Lobby", "Music *"}));
  // A line without a sender uid is a system line and makes no sound.
  EXPECT_EQ(h_.TakeSounds(), QStringList(5, QStringLiteral("message")));
  EXPECT_EQ(vm.TabForChannel(10, false)->Lines().At(2)->Sender, "server");
}

TEST_F(ServerEventsTest, AChannelChatWithoutChannelGoesToTheCurrentChannelMadeWhenMissing) {
  auto& vm = h_.Make();
  // Set before the join so that client 1 is recognised as the own client and its channel becomes
  // the current one. Connected is not used here because it would already open the Lobby tab.
  Fake().client_id = 1;
  h_.Handle({"channellist cid=10 name=Lobby", "userjoined clid=1 name=me cid=10"});
  // The own join opens no tab, so the tab found below can only come from the chat line.
  ASSERT_EQ(vm.TabForChannel(10, false), nullptr);
  h_.Handle({"chat scope=2 msg=hi from=x fromuid=x"});
  EXPECT_EQ(LineTexts(*vm.TabForChannel(10, false)), QStringList({"<x> hi"}));
}

TEST_F(ServerEventsTest, EachLineInATabNotShownCountsAsUnreadUntilItIsShown) {
  auto& vm = h_.Make();
  h_.Connected();
  vm.SetActiveTab(vm.TabForChannel(10, true).get());
  h_.Handle({"chat scope=3 msg=one from=Echo fromuid=echo-uid", "notice msg=two",
             "chat scope=2 cid=10 msg=shown from=Echo fromuid=echo-uid"});
  // A chat line and a notice count alike. The third line went into the active tab, which therefore
  // stays at 0.
  EXPECT_EQ(vm.ServerTab().UnreadCount(), 2);
  EXPECT_EQ(vm.ActiveTab()->UnreadCount(), 0);
  vm.SetActiveTab(&vm.ServerTab());
  EXPECT_EQ(vm.ServerTab().UnreadCount(), 0);
}

TEST_F(ServerEventsTest, TheOwnLinesMarkTheTabUnreadButMakeNoSound) {
  auto& vm = h_.Make();
  h_.Connected();
  // The line is known as the user's own by its uid, which equals that of the own client.
  h_.Handle({"chat scope=3 msg=mine from=me fromuid=own-uid"});
  EXPECT_TRUE(vm.ServerTab().HasUnread());
  EXPECT_TRUE(h_.TakeSounds().isEmpty());
}

struct TimestampCase {
  const char* label;
  // Kept as text because one row is past the 64-bit range and another is not a number, neither of
  // which an integer field could hold.
  const char* ts;
  qint64 seconds;  // -1: the time of handling
};

void PrintTo(const TimestampCase& row, std::ostream* os) { *os << row.label; }

class TimestampTest : public testing::TestWithParam<TimestampCase> {
 protected:
  ViewModelHarness h_;
};

TEST_P(TimestampTest, ReadsSecondsSince1970AndAnythingUnshowableAsNow) {
  const auto& row = GetParam();
  auto& vm = h_.Make();
  const QString ts = QString::fromUtf8(row.ts);
  // The clock is read before and after handling, and "now" may be any second from one to the
  // other. Comparing with a single reading would fail whenever a second passes in between.
  const qint64 before = QDateTime::currentSecsSinceEpoch();
  h_.Handle({QStringLiteral("chat scope=3 msg=a fromuid=u ts=%1").arg(ts).toUtf8().constData(),
             QStringLiteral("history scope=3|msg=b ts=%1").arg(ts).toUtf8().constData()});
  const qint64 after = QDateTime::currentSecsSinceEpoch();
  const auto& lines = vm.ServerTab().Lines();
  // History is put above the lines already there and chat goes below them, so the first line came
  // from the history event and the last from the chat event. This checks both readers of ts in one
  // run.
  for (const auto* line : {lines.At(0).get(), lines.At(lines.Count() - 1).get()}) {
    ASSERT_TRUE(line->Timestamp.isValid());
    const qint64 seconds = line->Timestamp.toSecsSinceEpoch();
    if (row.seconds < 0) {
      EXPECT_GE(seconds, before);
      EXPECT_LE(seconds, after);
    } else {
      EXPECT_EQ(seconds, row.seconds);
    }
    EXPECT_EQ(line->TimeText().size(), 8);
  }
  EXPECT_EQ(lines.At(0)->Text, "b");
  EXPECT_EQ(lines.At(lines.Count() - 1)->Text, "a");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Times, TimestampTest, testing::Values(
    TimestampCase{"epoch_plus_one", "1", 1},
    TimestampCase{"a_day_in_2026", "1781000000", 1781000000},
    TimestampCase{"last_second_of_9999", "253402300799", 253402300799},
    TimestampCase{"first_second_of_10000", "253402300800", -1},
    TimestampCase{"largest_64_bit", "9223372036854775807", -1},
    TimestampCase{"past_64_bits", "9223372036854775808", -1},
    TimestampCase{"zero", "0", -1},
    TimestampCase{"negative", "-5", -1},
    TimestampCase{"smallest_64_bit", "-9223372036854775808", -1},
    TimestampCase{"not_a_number", "soon", -1}),
    [](const testing::TestParamInfo<TimestampCase>& row) { return std::string(row.param.label); });
// clang-format on

// --- History --------------------------------------------------------------------

TEST_F(ServerEventsTest, HistoryGoesAboveTheLinesInItsOrderWithASeparator) {
  auto& vm = h_.Make();
  h_.Connected();
  // Opens Echo's tab beforehand, since private history goes to a tab that exists. The history for
  // "nobody" finds none and is dropped without opening one.
  vm.TabForUser(*h_.ClientById(2));
  const auto lobby = vm.TabForChannel(10, false);
  lobby->AddSystem(QStringLiteral("now"));
  // Row zero carries the scope and the target; the messages start at row one. The row with an
  // empty msg is skipped, so ann's and bob's lines follow each other directly.
  h_.Handle({"history scope=2 cid=10|msg=one from=ann ts=100|msg=|msg=two from=bob ts=200",
             "history scope=1 partneruid=echo-uid|msg=psst from=Echo",
             "history scope=1 partneruid=nobody|msg=dropped from=x", "history scope=5|msg=dropped",
             "history scope=2 cid=11|msg=|msg="});
  EXPECT_EQ(LineTexts(*lobby), QStringList({"<ann> one", "<bob> two", "* --- earlier messages above ---", "* now"}));
  // The tabs are now Room, Lobby, Echo and Music. The last history event added Music at the end,
  // which makes Echo's tab the one before last.
  const auto& echo_tab = *vm.Tabs().At(vm.Tabs().Count() - 2);
  EXPECT_EQ(LineTexts(echo_tab), QStringList({"<Echo> psst", "* --- earlier messages above ---"}));
  // Empty messages make no tab content, but the tab is made.
  EXPECT_TRUE(vm.TabForChannel(11, false)->Lines().Items().isEmpty());
  EXPECT_FALSE(lobby->HasUnread());
  EXPECT_TRUE(h_.TakeSounds().isEmpty());
}

TEST_F(ServerEventsTest, HistoryWithoutChannelGoesToTheServerTabSayingChannelZero) {
  auto& vm = h_.Make();
  // A missing scope is read as the channel scope, and with no cid and no current channel the id is
  // 0. The lines are kept in the server tab instead of opening a tab for a channel that cannot
  // exist.
  h_.Handle({"history|msg=old from=x"});
  EXPECT_EQ(vm.TabForChannel(0, false), nullptr);
  EXPECT_EQ(h_.ServerLines().mid(0, 2), QStringList({"<x> [Channel 0] old", "* --- earlier messages above ---"}));
}

TEST_F(ServerEventsTest, HistoryIsCappedWithTheLinesAlreadyThere) {
  auto& vm = h_.Make();
  QString history = QStringLiteral("history scope=3");
  for (int i = 0; i < 2100; ++i) history += QStringLiteral("|msg=h%1").arg(i);
  const auto before = vm.ServerTab().Lines().Count();
  vm.Handle(Interop::QvCommand::Parse(history));
  // The newest rows that fit beside the lines there, and the separator.
  EXPECT_EQ(vm.ServerTab().Lines().Count(), 2000);
  // The separator takes one of the 2000 places and the lines already there take "before". With one
  // line there, 1998 rows fit, so the 2100 rows lose their oldest 102 and the first one shown is
  // h102.
  EXPECT_EQ(h_.ServerLines().first(), QStringLiteral("<> h%1").arg(2100 - (2000 - before - 1)));
  EXPECT_EQ(h_.ServerLines().at(2000 - before - 1), "* --- earlier messages above ---");
  h_.Handle({"notice msg=next"});
  EXPECT_EQ(vm.ServerTab().Lines().Count(), 2000);
  EXPECT_EQ(h_.ServerLines().last(), "* next");
}

// --- Bounds a server cannot push past ---------------------------------------------

TEST_F(ServerEventsTest, LinesForAChannelTheListDoesNotHoldGoToTheServerTabSayingWhichChannel) {
  auto& vm = h_.Make();
  h_.Connected();
  h_.Handle({"chat scope=2 cid=77 msg=hi from=x fromuid=x", "history scope=2 cid=78|msg=a from=x|msg=b from=y"});
  EXPECT_EQ(h_.TabHeaders(), QStringList({"Room *", "Lobby"}));
  EXPECT_EQ(vm.TabForChannel(77, false), nullptr);
  const QStringList server = h_.ServerLines();
  // The history lines stand at the top and the chat line at the end, although the chat event came
  // first. Both name the channel by its id, as the list has no name for it.
  EXPECT_EQ(server.mid(0, 3),
            QStringList({"<x> [Channel 78] a", "<y> [Channel 78] b", "* --- earlier messages above ---"}));
  EXPECT_EQ(server.last(), "<x> [Channel 77] hi");
}

TEST_F(ServerEventsTest, MovesIntoChannelsTheListDoesNotHoldMakeNoTabs) {
  auto& vm = h_.Make();
  h_.Connected();  // own client (1) in Lobby (10)
  // Two hundred own moves to ids the list does not hold. If each opened a tab, a server could fill
  // the strip just by sending moves.
  for (int cid = 1000; cid < 1200; ++cid)
    h_.Handle({QStringLiteral("usermoved clid=1 cid=%1").arg(cid).toUtf8().constData()});
  EXPECT_EQ(h_.TabHeaders(), QStringList({"Room", "Lobby"}));
  // A move into a listed channel still opens and shows its tab.
  h_.Handle({"usermoved clid=1 cid=11"});
  EXPECT_EQ(h_.TabHeaders(), QStringList({"Room", "Lobby", "Music"}));
  EXPECT_EQ(vm.ActiveTab()->Title(), "Music");
}

TEST_F(ServerEventsTest, PrivateMessagesPastTheTabCapGoToTheServerTabMarkedPrivate) {
  auto& vm = h_.Make();
  h_.Connected();
  for (int sender = 0; sender < 60; ++sender) {
    h_.Handle({QStringLiteral("chat scope=1 from=s%1 fromuid=u%1 targetuid=own-uid msg=hi")
                   .arg(sender)
                   .toUtf8()
                   .constData()});
  }
  int private_tabs = 0;
  for (const auto& tab : vm.Tabs().Items()) private_tabs += tab->Kind() == Models::ChatTab::kPrivate ? 1 : 0;
  // Senders u0 to u49 get a tab each. The remaining ten, u50 to u59, go to the server tab, so the
  // first marked line is from s50.
  EXPECT_EQ(private_tabs, 50);
  const QStringList overflow = h_.ServerLines().filter(QStringLiteral("(private)"));
  ASSERT_EQ(overflow.size(), 10);
  EXPECT_EQ(overflow.first(), "<s50> (private) hi");
  EXPECT_TRUE(vm.ServerTab().HasUnread());

  // Partners who have a tab keep reaching it; the user can still open more.
  h_.Handle({"chat scope=1 from=s3 fromuid=u3 targetuid=own-uid msg=again",
             "chat scope=1 from=me fromuid=own-uid targetuid=u59 msg=mine"});
  // Room and Lobby are tabs 0 and 1 and the private tabs follow in order of arrival, so u3 has
  // index 5.
  EXPECT_EQ(LineTexts(*vm.Tabs().At(2 + 3)), QStringList({"<s3> hi", "<s3> again"}));
  // The cap also holds for the user's own line to u59: it opens no tab, since it arrives as an
  // event like the others.
  EXPECT_EQ(h_.ServerLines().last(), "<me> (private) mine");
  const int tabs = vm.Tabs().Count();
  // The cap limits tabs opened by incoming lines. A tab the user asks for is added even when 50
  // private tabs are open.
  vm.TabForUser(*h_.ClientById(2));
  EXPECT_EQ(vm.Tabs().Count(), tabs + 1);
}

TEST_F(ServerEventsTest, ATicksLinesReachAFullTabAsOneInsertionAndOneRemoval) {
  auto& vm = h_.Make();
  vm.Pump();  // takes the notices of start-up
  // Fills the tab to its cap of 2000, so each line that follows has to push an old one out. The
  // spies are made after this and do not count the filling.
  for (int i = 0; i < 2000; ++i) vm.ServerTab().AddSystem(QStringLiteral("old %1").arg(i));
  QSignalSpy inserted(vm.ServerTab().LinesModel(), &QAbstractItemModel::rowsInserted);
  QSignalSpy removed(vm.ServerTab().LinesModel(), &QAbstractItemModel::rowsRemoved);
  for (int i = 0; i < 250; ++i) Fake().events.push_back("notice msg=n" + std::to_string(i));
  vm.Pump();
  EXPECT_EQ(inserted.count(), 1);
  EXPECT_EQ(removed.count(), 1);
  // One tick takes 200 of the 250 events, n0 to n199, and the next takes the other 50. Each tick
  // reaches the views as one insertion and one removal, not one for every line.
  EXPECT_EQ(h_.ServerLines().last(), "* n199");
  vm.Pump();
  EXPECT_EQ(inserted.count(), 2);
  EXPECT_EQ(removed.count(), 2);
  EXPECT_EQ(vm.ServerTab().Lines().Count(), 2000);
  // After 250 new lines the oldest 250 are gone: old 250 to old 1999 are 1750 lines, and with n0
  // to n249 they make 2000.
  EXPECT_EQ(h_.ServerLines().first(), "* old 250");
  EXPECT_EQ(h_.ServerLines().last(), "* n249");
}

}  // namespace
}  // namespace Quorvelle::App::ViewModels
