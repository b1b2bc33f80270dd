// What the chat input sends: plain text to the active tab's audience, the
// slash commands with their exact texts and replies, the private tabs and
// how a private message finds its partner when ids are handed out again.
#include <gtest/gtest.h>

#include "app/tests/support/view_model_harness.h"

namespace Quorvelle::App::ViewModels {
namespace {

using Interop::Testing::Fake;
using Testing::BarSeparated;
using Testing::LineTexts;
using Testing::ViewModelHarness;

// Drives the main view model through a harness: server events go in as text, a draft is set and
// sent, and the commands and tab lines that come out are compared with exact texts. Most cases
// start from ChatFixture, which connects, opens a private tab and drops the commands this caused.
// The table behind DraftTest covers the drafts that empty the input, and the single tests cover
// refused drafts, reused private tabs and incoming messages. TakeSent empties the record as it
// returns it, so each check sees what was sent since the call before.
std::vector<std::string> SentCommands(const char* joined) {
  std::vector<std::string> commands;
  for (const QString& command : BarSeparated(joined)) commands.push_back(command.toStdString());
  return commands;
}

// Connected as "me" (id 1) in Lobby (10) with Echo (id 2), plus a private
// tab with Echo; the tab named by the case is made active.
class ChatFixture {
 public:
  // The private tab is opened whichever tab the case names, so every case has the same tabs. The
  // tab is made active last, after all setup.
  explicit ChatFixture(const char* active_tab) {
    auto& vm = h_.Make();
    h_.Connected();
    private_tab_ = vm.TabForUser(*h_.ClientById(2));
    // Opening the tab asks the server for Echo's history. Taking that command here keeps it out of
    // the first check a test makes.
    h_.TakeSent();
    const QString which = QString::fromUtf8(active_tab);
    if (which == "server") vm.SetActiveTab(&vm.ServerTab());
    if (which == "lobby") vm.SetActiveTab(vm.TabForChannel(10, false).get());
    if (which == "private") vm.SetActiveTab(private_tab_.get());
  }
  ViewModelHarness h_;
  QSharedPointer<Models::ChatTab> private_tab_;
};

// One row is one draft sent from one tab. An empty sent or replies column expects no command or no
// line, so a row such as "me_without_text" checks that nothing happens except that the input is
// emptied.
struct DraftCase {
  const char* label;
  const char* active_tab;  // "server", "lobby" or "private"
  bool connected;
  const char* draft;
  const char* sent;     // "|" between
  const char* replies;  // lines added to the active tab, "|" between
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of DraftCase. Without it the parameter would be printed as raw bytes.
void PrintTo(const DraftCase& row, std::ostream* os) { *os << row.label; }

class DraftTest : public testing::TestWithParam<DraftCase> {};

// Each row gets its own fixture, so neither tabs nor flags carry over between rows. The connection
// state is changed before the lines are counted, which keeps any line that change adds out of the
// comparison.
TEST_P(DraftTest, SendsOrRunsTheDraftAndEmptiesIt) {
  const auto& row = GetParam();
  ChatFixture f(row.active_tab);
  auto& vm = f.h_.vm();
  // Still connecting: what would go to the server is refused, the rest runs.
  if (!row.connected) f.h_.Handle({"notifyconnectstatus status=1"});
  auto* tab = vm.ActiveTab();
  ASSERT_NE(tab, nullptr);
  // The tab may already hold lines from connecting, so only those past this count are compared
  // with the replies.
  const auto before = tab->Lines().Count();
  vm.SetDraft(QString::fromUtf8(row.draft));
  vm.SendDraft();
  // This holds for refused drafts too: "hi" while not connected is answered with a line and still
  // leaves the input. The drafts that stay are tested separately below.
  EXPECT_EQ(vm.Draft(), "");
  EXPECT_EQ(f.h_.TakeSent(), SentCommands(row.sent));
  EXPECT_EQ(LineTexts(*tab).mid(before), BarSeparated(row.replies));
}

// Shared by two rows, since the help text is the same with and without a connection.
const char* const kHelp =
    "* Commands: /join <channel>, /away, /back, /me <action>, /raw <protocol command>. Server settings are "
    "configured from the server console.";

// clang-format off
INSTANTIATE_TEST_SUITE_P(Drafts, DraftTest, testing::Values(
    DraftCase{"server_chat", "server", true, "  hello world ", "chat scope=3 msg=hello\\sworld", ""},
    DraftCase{"channel_chat", "lobby", true, "hi", "chat scope=2 msg=hi", ""},
    DraftCase{"private_chat", "private", true, "hi", "chat scope=1 msg=hi target=2", ""},
    DraftCase{"not_connected", "server", false, "hi", "", "* You are not connected."},
    DraftCase{"away", "lobby", true, "/away", "setstatus mic_muted=0 speakers_muted=0 away=1", "* You are away."},
    DraftCase{"away_in_capitals", "lobby", true, "/AWAY", "setstatus mic_muted=0 speakers_muted=0 away=1", "* You are away."},
    DraftCase{"back_while_here", "lobby", true, "/back", "", "* You are back."},
    DraftCase{"join_other_case_and_spaces", "lobby", true, "/join    music  ", "joinchannel cid=11", ""},
    DraftCase{"join_unknown", "lobby", true, "/join Nowhere", "", "* No channel called 'Nowhere'."},
    DraftCase{"me_in_private", "private", true, "/me waves", "chat scope=1 msg=*\\swaves target=2", ""},
    DraftCase{"me_in_channel", "lobby", true, "/me waves", "chat scope=2 msg=*\\swaves", ""},
    DraftCase{"me_without_text", "lobby", true, "/me", "", ""},
    DraftCase{"me_with_spaces_only", "lobby", true, "/me    ", "", ""},
    DraftCase{"raw", "lobby", true, "/raw kick clid=5 reason=bye", "kick clid=5 reason=bye", ""},
    DraftCase{"raw_while_not_connected", "server", false, "/raw ping", "", "* You are not connected."},
    DraftCase{"me_while_not_connected", "lobby", false, "/me hello", "", "* You are not connected."},
    DraftCase{"join_while_not_connected", "lobby", false, "/join music", "", "* You are not connected."},
    DraftCase{"help_while_not_connected", "lobby", false, "/help", "", kHelp},
    DraftCase{"away_while_not_connected", "lobby", false, "/away", "", "* You are away."},
    DraftCase{"raw_without_text", "lobby", true, "/raw", "", ""},
    DraftCase{"help", "private", true, "/help", "", kHelp},
    DraftCase{"slash_alone", "lobby", true, "/", "", "* Unknown command '/'. Try /help."},
    DraftCase{"unknown", "lobby", true, "/Dance now", "", "* Unknown command '/dance'. Try /help."}),
    [](const testing::TestParamInfo<DraftCase>& row) { return std::string(row.param.label); });
// clang-format on

TEST(ChatSendingTest, ADraftThatDoesNotGoOutStaysInTheInputWithTheReason) {
  // Under 1 MiB as typed, over it once each space is escaped.
  QString long_text;
  // 400,000 pairs and the last x make 800,001 characters, under the 1,048,576 of 1 MiB. Each space
  // is sent as the two characters \s, which gives 1,200,001, so the limit has to be checked on the
  // escaped text.
  for (int i = 0; i < 400'000; ++i) long_text += QStringLiteral("x ");
  // Ending on a letter keeps trimming out of the case: blanks around a draft are dropped before
  // sending, as the "server_chat" row shows.
  long_text += u'x';
  struct Case {
    const char* label;
    const char* active_tab;
    QString draft;
    const char* events;  // before sending, "|" between
    const char* reply;
  };
  const Case cases[] = {
      {"too_long_after_escaping", "lobby", long_text, "", "* The message was not sent: it is too long."},
      {"private_partner_gone", "private", QStringLiteral("still there?"), "userleft clid=2",
       "* 'Echo' is not connected; nothing was sent."},
  };
  for (const Case& c : cases) {
    ChatFixture f(c.active_tab);
    auto& vm = f.h_.vm();
    // The events run before the tab and its line count are read. The private tab outlives its
    // partner's leaving, so it is still there to take the reply.
    for (const QString& event : BarSeparated(c.events)) f.h_.Handle({event.toUtf8().constData()});
    auto* tab = vm.ActiveTab();
    ASSERT_NE(tab, nullptr) << c.label;
    const auto before = tab->Lines().Count();
    vm.SetDraft(c.draft);
    vm.SendDraft();
    // Unlike the refusals in DraftTest, the text is kept exactly as typed, so the user can shorten
    // it or send it again later.
    EXPECT_EQ(vm.Draft(), c.draft) << c.label;
    EXPECT_TRUE(f.h_.TakeSent().empty()) << c.label;
    EXPECT_EQ(LineTexts(*tab).mid(before), QStringList{QString::fromUtf8(c.reply)}) << c.label;
  }
}

// Both cases are silent returns that leave the draft alone: a draft of blanks is not even trimmed,
// and without an active tab there is no audience to send to. The single check at the end covers
// both sends.
TEST(ChatSendingTest, ABlankDraftOrNoActiveTabLeavesTheDraftAsItIs) {
  ChatFixture f("lobby");
  auto& vm = f.h_.vm();
  vm.SetDraft(QStringLiteral("   "));
  vm.SendDraft();
  EXPECT_EQ(vm.Draft(), "   ");
  vm.SetActiveTab(nullptr);
  vm.SetDraft(QStringLiteral("hi"));
  vm.SendDraft();
  EXPECT_EQ(vm.Draft(), "hi");
  EXPECT_TRUE(f.h_.TakeSent().empty());
}

// The command goes out only when the flag changes, while the reply is given for each draft. The
// same rule explains the "back_while_here" row, which replies without sending.
TEST(ChatSendingTest, AwayTwiceSendsOnceButRepliesEachTime) {
  ChatFixture f("lobby");
  auto& vm = f.h_.vm();
  for (const char* draft : {"/away", "/away"}) {
    vm.SetDraft(QString::fromUtf8(draft));
    vm.SendDraft();
  }
  EXPECT_TRUE(vm.Away());
  EXPECT_EQ(f.h_.TakeSent(), SentCommands("setstatus mic_muted=0 speakers_muted=0 away=1"));
  // The whole tab is compared, so this also relies on connecting having written nothing into
  // Lobby.
  EXPECT_EQ(LineTexts(*vm.ActiveTab()), QStringList({"* You are away.", "* You are away."}));
}

// The harness is never connected here, so the flag must change without a server to tell. No tab is
// chosen either, and the reply lands in the server tab.
TEST(ChatSendingTest, AwayWhileDisconnectedChangesTheFlagAndSendsNothing) {
  ViewModelHarness h;
  auto& vm = h.Make();
  vm.SetDraft(QStringLiteral("/away"));
  vm.SendDraft();
  EXPECT_TRUE(vm.Away());
  EXPECT_TRUE(h.TakeSent().empty());
  EXPECT_EQ(h.ServerLines().last(), "* You are away.");
}

// Covers the state before any connection, whereas the table above covers a connection still being
// made. Both give the same reply and empty the input.
TEST(ChatSendingTest, WhileDisconnectedEveryDraftForTheServerSaysSoAndSendsNothing) {
  struct Case {
    const char* label;
    const char* draft;
  };
  for (const Case& c : {Case{"plain text", "hi"}, Case{"an action", "/me hello"}, Case{"a raw command", "/raw ping"},
                        Case{"a channel move", "/join Lobby"}}) {
    ViewModelHarness h;
    auto& vm = h.Make();
    vm.SetDraft(QString::fromUtf8(c.draft));
    vm.SendDraft();
    EXPECT_EQ(vm.Draft(), "") << c.label;
    EXPECT_TRUE(h.TakeSent().empty()) << c.label;
    const QStringList lines = h.ServerLines();
    // Calling last() on an empty list is not allowed, so the test stops here if no line was added.
    ASSERT_FALSE(lines.isEmpty()) << c.label;
    EXPECT_EQ(lines.last(), QStringLiteral("* You are not connected.")) << c.label;
  }
}

TEST(ChatSendingTest, JoinPicksTheFirstChannelAddedOfThatName) {
  ChatFixture f("lobby");
  // "DUP" matches both Dup (20) and dup (5) when case is ignored. Expecting 20 shows that the
  // order of the list decides and not the lower id.
  f.h_.Handle({"channellist cid=10 name=Lobby|cid=20 name=Dup|cid=5 name=dup"});
  f.h_.vm().SetDraft(QStringLiteral("/join DUP"));
  f.h_.vm().SendDraft();
  EXPECT_EQ(f.h_.TakeSent(), SentCommands("joinchannel cid=20"));
}

// A private tab belongs to the partner's uid, not to the client id, which the server may hand out
// again. That is why the tab can be found after Echo returns as 7, and why its history is not
// asked for a second time.
TEST(ChatSendingTest, OpeningAPrivateChatTwiceReusesTheTabAndAsksForHistoryOnce) {
  ViewModelHarness h;
  auto& vm = h.Make();
  h.Connected();
  const auto first = vm.TabForUser(*h.ClientById(2));
  const auto second = vm.TabForUser(*h.ClientById(2));
  EXPECT_EQ(first, second);
  EXPECT_EQ(first->Kind(), Models::ChatTab::kPrivate);
  EXPECT_EQ(first->Title(), "Echo");
  EXPECT_EQ(first->PartnerUid, "echo-uid");
  EXPECT_EQ(h.TakeSent(), SentCommands("history scope=1 partneruid=echo-uid limit=100"));

  // The partner came back with another id: the tab follows it.
  h.Handle({"userleft clid=2", "userjoined clid=7 name=Echo cid=10 uid=echo-uid"});
  EXPECT_EQ(vm.TabForUser(*h.ClientById(7)), first);
  // Finding the tab again also stores the new id in it, in place of 2.
  EXPECT_EQ(first->PartnerClientId, 7);
  EXPECT_TRUE(h.TakeSent().empty());
}

// Without a uid a tab can only be told by its client id. Two missing uids must not count as equal,
// or Other would be given Anon's tab.
TEST(ChatSendingTest, ClientsWithoutAUidGetAPrivateTabEachAndNoHistoryIsAsked) {
  ViewModelHarness h;
  auto& vm = h.Make();
  h.Connected();
  h.Handle({"userjoined clid=5 name=Anon cid=10", "userjoined clid=6 name=Other cid=10"});
  const auto anon = vm.TabForUser(*h.ClientById(5));
  const auto other = vm.TabForUser(*h.ClientById(6));
  EXPECT_NE(anon, other);
  EXPECT_EQ(anon->Title(), "Anon");
  EXPECT_EQ(other->Title(), "Other");
  EXPECT_EQ(vm.TabForUser(*h.ClientById(5)), anon);
  // There is nobody to ask the history of.
  EXPECT_TRUE(h.TakeSent().empty());
  // A history answer without a partner does not land in either.
  h.Handle({"history scope=1 partneruid=|msg=whose from=x", "history scope=1|msg=whose from=x"});
  // The two answers carry an empty and a missing partner uid. Neither may match these tabs, whose
  // partners have no uid.
  EXPECT_TRUE(anon->Lines().Items().isEmpty());
  EXPECT_TRUE(other->Lines().Items().isEmpty());

  vm.SetActiveTab(other.get());
  vm.SetDraft(QStringLiteral("hello"));
  vm.SendDraft();
  // With no uid to look up, the message goes to the id the tab was opened with.
  EXPECT_EQ(h.TakeSent(), SentCommands("chat scope=1 msg=hello target=6"));
}

// The id to send to is looked up by the partner's uid each time a message goes out. If the stored
// id 2 were used, both texts would reach Mallory.
TEST(ChatSendingTest, APrivateMessageGoesToThePartnersUidNotToWhoeverNowHoldsTheOldId) {
  ChatFixture f("private");
  auto& vm = f.h_.vm();
  // Sets the whole draft each time, so a refused text left in the input is replaced and not added
  // to.
  const auto send = [&vm](const char* draft) {
    vm.SetDraft(QString::fromUtf8(draft));
    vm.SendDraft();
  };
  // Echo leaves; a stranger gets id 2.
  f.h_.Handle({"userleft clid=2", "userjoined clid=2 name=Mallory cid=10 uid=mallory-uid"});
  send("secret");
  send("/me whispers");
  EXPECT_TRUE(f.h_.TakeSent().empty());
  // One refusal for each of the two drafts: /me is checked in the same way as plain text.
  EXPECT_EQ(LineTexts(*f.private_tab_), QStringList(2, QStringLiteral("* 'Echo' is not connected; nothing was sent.")));

  // Echo is back under id 9.
  f.h_.Handle({"userjoined clid=9 name=Echo cid=10 uid=echo-uid"});
  send("secret");
  send("/me whispers");
  EXPECT_EQ(f.h_.TakeSent(), SentCommands("chat scope=1 msg=secret target=9|chat scope=1 msg=*\\swhispers target=9"));
  // Sending also brings the tab's stored id up to date, from 2 to 9.
  EXPECT_EQ(f.private_tab_->PartnerClientId, 9);
}

// The partner is the sender, except for a line of the user's own, where it is the target. So "hi"
// from Echo and "mine" to Echo share a tab. A sender with a uid but no name still gets a tab,
// titled "Private", while a message with no uid at all has no tab to go to.
TEST(ChatSendingTest, AnIncomingPrivateMessageFindsOrMakesItsTab) {
  ViewModelHarness h;
  auto& vm = h.Make();
  h.Connected();
  h.Handle({"chat scope=1 msg=hi from=Echo fromuid=echo-uid targetuid=own-uid",
            "chat scope=1 msg=mine from=me fromuid=own-uid targetuid=echo-uid",
            "chat scope=1 msg=who from=Ghost fromuid=ghost-uid targetuid=own-uid",
            "chat scope=1 msg=anon fromuid=anon-uid", "chat scope=1 msg=nobody from=x"});
  // New tabs are added at the end in the order of their first message. The star is on the four
  // tabs these messages wrote to and not on Lobby. The test stops on a mismatch because the
  // indexes below depend on this order.
  ASSERT_EQ(h.TabHeaders(), QStringList({"Room *", "Lobby", "Echo *", "Ghost *", "Private *"}));
  const auto& tabs = vm.Tabs();
  EXPECT_EQ(LineTexts(*tabs.At(2)), QStringList({"<Echo> hi", "<me> mine"}));
  EXPECT_EQ(tabs.At(2)->PartnerClientId, 2);
  EXPECT_EQ(tabs.At(3)->PartnerUid, "ghost-uid");
  // Ghost is not among the known clients, so there is no id to store and it stays 0.
  EXPECT_EQ(tabs.At(3)->PartnerClientId, 0);
  EXPECT_EQ(LineTexts(*tabs.At(4)), QStringList({"<server> anon"}));
  // No partner at all: the server tab.
  EXPECT_EQ(h.ServerLines().last(), "* nobody");
  // No history is asked for tabs a message made.
  EXPECT_TRUE(h.TakeSent().empty());
}

// One rule tells the user's own lines in both places that ask: a channel
// line makes no sound, and a private line opens the tab of its target.
TEST(ChatSendingTest, TheOwnLinesAreTheIdentityUidOrWhileSignedInTheSteamOne) {
  struct Row {
    const char* name;
    bool signed_in;
    const char* fromuid;
    bool own;
  };
  const Row rows[] = {
      {"identity uid, signed out", false, "own-uid", true},       {"identity uid, signed in", true, "own-uid", true},
      {"Steam uid, signed in", true, "steam:765", true},          {"Steam uid, signed out", false, "steam:765", false},
      {"another Steam uid, signed in", true, "steam:766", false}, {"another user, signed in", true, "ghost-uid", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new harness for each row keeps a Steam sign-in and the private tab of one row away from
    // the next.
    ViewModelHarness h;
    auto& vm = h.Make();
    h.Connected();
    if (row.signed_in) {
      // The uid that counts as the user's own is "steam:" followed by this id, so steam:765
      // matches and steam:766 does not.
      vm.SetSteam(Services::SteamSession{.Token = QStringLiteral("t"), .SteamId = "765", .Name = "S", .Avatar = ""});
    }
    const std::string from = std::string("fromuid=") + row.fromuid;
    h.vm().Handle(Interop::QvCommand::Parse(QString::fromStdString("chat scope=2 cid=10 msg=hi from=Who " + from)));
    // Someone else's channel line plays the "message" sound, and an own line plays none.
    EXPECT_EQ(h.TakeSounds(), row.own ? QStringList() : QStringList({"message"}));
    h.vm().Handle(
        Interop::QvCommand::Parse(QString::fromStdString("chat scope=1 msg=psst from=Who targetuid=echo-uid " + from)));
    // Connecting opens no private tab, so the last tab is the one this message made.
    const auto& private_tab = vm.Tabs().Items().last();
    EXPECT_EQ(private_tab->PartnerUid, row.own ? QString("echo-uid") : QString::fromUtf8(row.fromuid));
    // For an own line the title comes from the known client with the target uid, because from=
    // names the user. For any other line it is the sender's name.
    EXPECT_EQ(private_tab->Title(), row.own ? "Echo" : "Who");
  }
}

}  // namespace
}  // namespace Quorvelle::App::ViewModels
