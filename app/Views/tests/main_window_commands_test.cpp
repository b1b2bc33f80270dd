// The tree's commands through the real dialogs, offscreen, over the real
// main view model and the fake native library: which dialogs open with what,
// and the exact command text that goes to the native client.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPointer>
#include <QQuickWindow>
#include <functional>
#include <string>
#include <vector>

#include "app/Services/Settings/AppSettings.h"
#include "app/ViewModels/MainViewModel.h"
#include "app/Views/Dialogs.h"
#include "app/Views/MainWindowController.h"
#include "app/Views/tests/support/main_window_controller_fixture.h"

namespace Quorvelle::App::Views {
namespace {

using Interop::Testing::Fake;
using Testing::DialogAction;
using Testing::DialogStep;

// A handler as the window calls it: with the node the menu was opened on.
using Handler = std::function<void(MainWindowController&, Models::TreeNode*)>;
// Wraps a member function so that it can be called with the controller as its first argument. The
// node is passed on as it is, null included.
Handler OnNode(void (MainWindowController::*handler)(Models::TreeNode*)) {
  return [handler](MainWindowController& c, Models::TreeNode* node) { (c.*handler)(node); };
}

// One row of the table below. Rows are filled in by position, so a field added in the middle
// shifts the values after it; the last two have defaults and may be left out.
struct CommandCase {
  const char* name;
  // What is selected, by the tree's fixture names: "Lobby", "Vault", "bob",
  // "me" or nothing.
  const char* selected;
  // Handed to EnterRoom(). It decides, for one, whether joining the locked channel asks for a
  // password.
  bool admin;
  Handler handler;
  // The dialogs in the order they must open, each with its answer. An empty list means that none
  // may open.
  std::vector<DialogStep> dialogs;
  // The full list of commands in order; an empty one means that nothing may be sent.
  std::vector<std::string> sent;
  // Runs while the first dialog is open (the pump delivering events).
  const char* meanwhile = nullptr;
  // The lines the case must add to the server tab. Left out, it requires that none are added.
  QStringList lines = {};
};

// A step for a dialog with a text field. A null typed leaves the field as it opened, while ""
// types an empty text over it: the permanent ban accepts the offered "0" with null, and the kick
// with an empty reason uses "".
DialogStep Input(const char* title, const char* prompt, const char* initial, DialogAction action,
                 const char* typed = nullptr, bool masked = false) {
  return DialogStep{title,  prompt, initial,
                    masked, action, typed ? std::optional(QString::fromUtf8(typed)) : std::nullopt};
}
// A step for a yes/no question. It has no field, so there is no initial text to compare and
// nothing to type; the question takes the prompt's place.
DialogStep Confirm(const char* title, const char* text, DialogAction action) {
  return DialogStep{title, text, nullptr, false, action, std::nullopt};
}

const char* const kReasonBob = "Reason for banning bob";
// The first ban length dialog asks with this text and offers "0". After an entry that is refused
// the next one asks with kLengthAgain and offers the refused text.
const char* const kLength = "How many seconds? 0 means permanent.";
const char* const kLengthAgain = "Enter a whole number of seconds. 0 means permanent.";

using MainWindowTreeTest = Testing::MainWindowControllerFixture;

// Adds the row to the window fixture. GoogleTest builds a new fixture object for each row, so no
// row sees the tree, lines or commands of another.
class MainWindowCommandsTest : public Testing::MainWindowControllerFixture,
                               public ::testing::WithParamInterface<CommandCase> {};

// Selects the node, calls the handler, then answers the expected dialogs one by one, and at the
// end compares the commands and the new server lines with the row.
TEST_P(MainWindowCommandsTest, DialogsThenExactlyTheseCommands) {
  const CommandCase& c = GetParam();
  EnterRoom(c.admin);
  // The tree's nodes come with the room, so this follows EnterRoom(). The node is used for the
  // handler call alone: a row's events may remove it while a dialog is open.
  Models::TreeNode* node = Select(c.selected);
  // Entering the room may have sent commands of its own, which are not part of the case.
  Fake().sent.clear();
  // Remembers how many lines there were, so that the end of the test can look at just the added
  // ones.
  const qsizetype linesBefore = ServerLines().size();

  // The handler returns while its dialog is still open; the loop below then answers it. A handler
  // that blocked until the answer would never get that far.
  c.handler(controller(), node);
  bool first = true;
  for (const DialogStep& step : c.dialogs) {
    QQuickWindow* dialog = WaitForDialog();
    // Must stop the test here, since the next steps dereference the dialog.
    ASSERT_NE(dialog, nullptr) << "no dialog " << step.title;
    ExpectDialog(*dialog, step);
    // The events arrive after the handler has taken its target and before the first answer, so a
    // handler that checks its target only on opening would fail these rows. Several events are
    // separated by line breaks and delivered in order.
    if (first && c.meanwhile) {
      for (const QString& event : QString::fromUtf8(c.meanwhile).split(QLatin1Char('\n'))) Event(event);
    }
    first = false;
    Answer(dialog, step);
  }
  // Waits a short while for a dialog that should not come. Without this a needless further
  // question would go unnoticed.
  EXPECT_EQ(WaitForDialog(200), nullptr) << "a dialog too many";

  // Compares the whole list, so an extra command fails the row just as a missing one does.
  EXPECT_EQ(Fake().sent, c.sent);
  EXPECT_EQ(ServerLines().mid(linesBefore), c.lines);
}

// On a locked channel a double tap sends the join with an empty password and no question, unlike
// kJoin. On the own client it does nothing.
const Handler kDoubleTap = OnNode(&MainWindowController::OnTreeDoubleTapped);
// Asks for a password only when the channel is locked and the user is no admin; otherwise it joins
// at once with an empty one. An empty password that was typed and accepted is sent too, while
// Cancel sends nothing. On a client it does nothing.
const Handler kJoin = OnNode(&MainWindowController::OnJoinChannel);
// An empty reason still kicks and goes out as the bare word "reason". Closing the dialog sends
// nothing, and neither does a channel as the target.
const Handler kKick = OnNode(&MainWindowController::OnKick);
// Asks for the reason, then the length. "30 " is taken as 30; "abc" and "-5" are asked again until
// the entry is usable or cancelled. Cancelling at either step drops the whole ban, and 0 is sent
// as seconds=0.
const Handler kBan = OnNode(&MainWindowController::OnBan);
// OnCreateChannel() takes no node, so the argument is dropped. Both texts are trimmed, "  Music  "
// to "Music". A name of blanks ends it before the topic is asked; an empty topic is sent, but a
// cancelled one gives up the channel.
const Handler kCreate = [](MainWindowController& c, Models::TreeNode*) { c.OnCreateChannel(); };
// "  Safe " is trimmed to "Safe". A name left unchanged is still sent, a blank one is not.
const Handler kRename = OnNode(&MainWindowController::OnRenameChannel);
// Sends only after Ok; Cancel and closing the window both count as a no.
const Handler kDelete = OnNode(&MainWindowController::OnDeleteChannel);

// In these rows Lobby is cid=1, Vault cid=2 and bob clid=7; blanks go out as \s and empty values
// as the bare key. The last rows change the room while a dialog is open. A client is known by its
// uid and not its clid: when clid=7 comes back as uid-eve nothing is sent, when it comes back as
// uid-bob the kick goes out. Row names become test names, so they must be unique and hold just
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Commands, MainWindowCommandsTest,
    ::testing::Values(
        CommandCase{"double_tap_locked_channel_joins_without_asking",
                    "Vault",
                    false,
                    &MainWindowController::OnTreeDoubleTapped,
                    {},
                    {"joinchannel cid=2 password"}},
        CommandCase{"double_tap_own_client_does_nothing", "me", false, kDoubleTap, {}, {}},
        CommandCase{"join_open_channel_at_once", "Lobby", false, kJoin, {}, {"joinchannel cid=1 password"}},
        CommandCase{"join_locked_channel_as_admin_at_once", "Vault", true, kJoin, {}, {"joinchannel cid=2 password"}},
        CommandCase{"join_locked_channel_asks_masked",
                    "Vault",
                    false,
                    kJoin,
                    {Input("Channel password", "'Vault' needs a password.", "", DialogAction::Ok, "s3 cret", true)},
                    {"joinchannel cid=2 password=s3\\scret"}},
        CommandCase{"join_locked_channel_empty_password_is_sent",
                    "Vault",
                    false,
                    kJoin,
                    {Input("Channel password", "'Vault' needs a password.", "", DialogAction::Ok, "", true)},
                    {"joinchannel cid=2 password"}},
        CommandCase{"join_password_cancelled",
                    "Vault",
                    false,
                    kJoin,
                    {Input("Channel password", "'Vault' needs a password.", "", DialogAction::Cancel, nullptr, true)},
                    {}},
        CommandCase{"join_on_a_client_does_nothing", "bob", false, kJoin, {}, {}},
        CommandCase{"kick_with_reason",
                    "bob",
                    true,
                    kKick,
                    {Input("Kick", "Reason for kicking bob", "", DialogAction::Ok, "too loud")},
                    {"kick clid=7 reason=too\\sloud"}},
        CommandCase{"kick_with_empty_reason",
                    "bob",
                    true,
                    kKick,
                    {Input("Kick", "Reason for kicking bob", "", DialogAction::Ok, "")},
                    {"kick clid=7 reason"}},
        CommandCase{
            "kick_closed", "bob", true, kKick, {Input("Kick", "Reason for kicking bob", "", DialogAction::Close)}, {}},
        CommandCase{"kick_on_a_channel_does_nothing", "Lobby", true, kKick, {}, {}},
        CommandCase{"ban_thirty_with_a_blank",
                    "bob",
                    true,
                    kBan,
                    {Input("Ban", kReasonBob, "", DialogAction::Ok, "flood"),
                     Input("Ban length", kLength, "0", DialogAction::Ok, "30 ")},
                    {"ban clid=7 reason=flood seconds=30"}},
        CommandCase{"ban_letters_asked_again",
                    "bob",
                    true,
                    kBan,
                    {Input("Ban", kReasonBob, "", DialogAction::Ok, "flood"),
                     Input("Ban length", kLength, "0", DialogAction::Ok, "abc"),
                     Input("Ban length", kLengthAgain, "abc", DialogAction::Ok, "60")},
                    {"ban clid=7 reason=flood seconds=60"}},
        CommandCase{"ban_negative_asked_again_then_cancelled",
                    "bob",
                    true,
                    kBan,
                    {Input("Ban", kReasonBob, "", DialogAction::Ok, "flood"),
                     Input("Ban length", kLength, "0", DialogAction::Ok, "-5"),
                     Input("Ban length", kLengthAgain, "-5", DialogAction::Cancel)},
                    {}},
        CommandCase{
            "ban_reason_cancelled", "bob", true, kBan, {Input("Ban", kReasonBob, "", DialogAction::Cancel)}, {}},
        CommandCase{"ban_length_cancelled",
                    "bob",
                    true,
                    kBan,
                    {Input("Ban", kReasonBob, "", DialogAction::Ok, "x"),
                     Input("Ban length", kLength, "0", DialogAction::Cancel)},
                    {}},
        CommandCase{
            "ban_permanent",
            "bob",
            true,
            kBan,
            {Input("Ban", kReasonBob, "", DialogAction::Ok, ""), Input("Ban length", kLength, "0", DialogAction::Ok)},
            {"ban clid=7 reason seconds=0"}},
        CommandCase{"create_channel_trimmed",
                    nullptr,
                    false,
                    kCreate,
                    {Input("Create channel", "Channel name", "", DialogAction::Ok, "  Music  "),
                     Input("Create channel", "Topic (optional)", "", DialogAction::Ok, " all day ")},
                    {"createchannel name=Music topic=all\\sday"}},
        CommandCase{"create_channel_empty_topic",
                    nullptr,
                    false,
                    kCreate,
                    {Input("Create channel", "Channel name", "", DialogAction::Ok, "Music"),
                     Input("Create channel", "Topic (optional)", "", DialogAction::Ok, "")},
                    {"createchannel name=Music topic"}},
        CommandCase{"create_channel_blank_name",
                    nullptr,
                    false,
                    kCreate,
                    {Input("Create channel", "Channel name", "", DialogAction::Ok, "   ")},
                    {}},
        CommandCase{"create_channel_topic_cancelled",
                    nullptr,
                    false,
                    kCreate,
                    {Input("Create channel", "Channel name", "", DialogAction::Ok, "Music"),
                     Input("Create channel", "Topic (optional)", "", DialogAction::Cancel)},
                    {}},
        CommandCase{"rename_trimmed",
                    "Vault",
                    false,
                    kRename,
                    {Input("Rename channel", "New name", "Vault", DialogAction::Ok, "  Safe ")},
                    {"renamechannel cid=2 name=Safe"}},
        CommandCase{"rename_unchanged_is_sent",
                    "Vault",
                    false,
                    kRename,
                    {Input("Rename channel", "New name", "Vault", DialogAction::Ok)},
                    {"renamechannel cid=2 name=Vault"}},
        CommandCase{"rename_blank",
                    "Vault",
                    false,
                    kRename,
                    {Input("Rename channel", "New name", "Vault", DialogAction::Ok, " ")},
                    {}},
        CommandCase{"delete_yes",
                    "Vault",
                    false,
                    kDelete,
                    {Confirm("Delete channel", "Delete 'Vault'? Anyone inside will be moved out.", DialogAction::Ok)},
                    {"deletechannel cid=2"}},
        CommandCase{
            "delete_no",
            "Vault",
            false,
            kDelete,
            {Confirm("Delete channel", "Delete 'Vault'? Anyone inside will be moved out.", DialogAction::Cancel)},
            {}},
        CommandCase{
            "delete_closed",
            "Vault",
            false,
            kDelete,
            {Confirm("Delete channel", "Delete 'Vault'? Anyone inside will be moved out.", DialogAction::Close)},
            {}},
        CommandCase{"kick_target_left_meanwhile",
                    "bob",
                    true,
                    kKick,
                    {Input("Kick", "Reason for kicking bob", "", DialogAction::Ok, "bye")},
                    {},
                    "userleft clid=7",
                    {QStringLiteral("* 'bob' is no longer here; nothing was sent.")}},
        CommandCase{"ban_target_replaced_meanwhile",
                    "bob",
                    true,
                    kBan,
                    {Input("Ban", kReasonBob, "", DialogAction::Ok, "x"),
                     Input("Ban length", kLength, "0", DialogAction::Ok, "30")},
                    {},
                    "userleft clid=7\nuserjoined clid=7 name=eve uid=uid-eve cid=1",
                    {QStringLiteral("* 'bob' is no longer here; nothing was sent.")}},
        CommandCase{"kick_target_reconnected_same_uid_is_sent",
                    "bob",
                    true,
                    kKick,
                    {Input("Kick", "Reason for kicking bob", "", DialogAction::Ok, "bye")},
                    {"kick clid=7 reason=bye"},
                    "userleft clid=7\nuserjoined clid=7 name=bob uid=uid-bob cid=1"},
        CommandCase{"delete_channel_gone_meanwhile",
                    "Vault",
                    false,
                    kDelete,
                    {Confirm("Delete channel", "Delete 'Vault'? Anyone inside will be moved out.", DialogAction::Ok)},
                    {},
                    "channellist cid=1 name=Lobby",
                    {QStringLiteral("* 'Vault' is no longer here; nothing was sent.")}},
        CommandCase{"join_locked_channel_gone_meanwhile",
                    "Vault",
                    false,
                    kJoin,
                    {Input("Channel password", "'Vault' needs a password.", "", DialogAction::Ok, "pw", true)},
                    {},
                    "channellist cid=1 name=Lobby",
                    {QStringLiteral("* 'Vault' is no longer here; nothing was sent.")}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(MainWindowTreeTest, CreateChannelWhileDisconnectedOpensNoDialog) {
  Fake().sent.clear();
  // Called without EnterRoom(), so there is no connection and the command must end before it asks
  // for a name.
  controller().OnCreateChannel();
  EXPECT_EQ(WaitForDialog(300), nullptr);
  EXPECT_TRUE(Fake().sent.empty());
}

TEST_F(MainWindowTreeTest, MutingAClientLocallyFlipsAndTellsTheEngineOwnClientIncluded) {
  EnterRoom(false);
  // The own client is in the list because it gets no special treatment here, unlike in private
  // chat.
  for (const char* name : {"me", "bob"}) {
    SCOPED_TRACE(name);
    // Gives null when the selected node is not a client, which the next line catches before it is
    // used.
    auto* client = qobject_cast<Models::ClientNode*>(Select(name));
    ASSERT_NE(client, nullptr);
    // Read from the node, as the expected calls are built from it: for bob, "client_muted(7,1)"
    // and then "client_muted(7,0)".
    const std::string id = std::to_string(client->Id());
    Fake().setter_calls.clear();
    Fake().sent.clear();
    controller().OnMuteClient(client);
    EXPECT_TRUE(client->LocallyMuted());
    // The same call again must undo the first, so the new state comes from the node's current one.
    controller().OnMuteClient(client);
    EXPECT_FALSE(client->LocallyMuted());
    EXPECT_EQ(Fake().setter_calls,
              (std::vector<std::string>{"client_muted(" + id + ",1)", "client_muted(" + id + ",0)"}));
    // Local muting goes to the engine through a setter and must not produce a command.
    EXPECT_TRUE(Fake().sent.empty()) << "the server is not told";
  }
}

TEST_F(MainWindowTreeTest, PrivateChatOpensTheClientsTabOnceAndNotForTheOwnClient) {
  EnterRoom(false);
  Models::TreeNode* me = Select("me");
  // The active tab and the number of tabs are noted first, as a tab opened in the background would
  // change just the number.
  const Models::ChatTab* before = viewModel().ActiveTab();
  const int tabs = viewModel().Tabs().Count();
  controller().OnOpenPrivateChat(me);
  EXPECT_EQ(viewModel().ActiveTab(), before);
  EXPECT_EQ(viewModel().Tabs().Count(), tabs);

  Models::TreeNode* bob = Select("bob");
  // Cleared before the first opening and not again, so the check at the end covers both.
  Fake().sent.clear();
  controller().OnTreeDoubleTapped(bob);
  ASSERT_NE(viewModel().ActiveTab(), nullptr);
  EXPECT_EQ(viewModel().ActiveTab()->Title(), QStringLiteral("bob"));
  // Leaves bob's tab, so that the second opening has to bring it to the front again.
  viewModel().SetActiveTab(&viewModel().ServerTab());
  controller().OnOpenPrivateChat(bob);
  EXPECT_EQ(viewModel().ActiveTab()->Title(), QStringLiteral("bob"));
  // One history request for two openings: the first creates the tab and asks for its past lines,
  // the second finds it there and asks for nothing.
  EXPECT_EQ(Fake().sent, (std::vector<std::string>{"history scope=1 partneruid=uid-bob limit=100"}));
}

}  // namespace
}  // namespace Quorvelle::App::Views
