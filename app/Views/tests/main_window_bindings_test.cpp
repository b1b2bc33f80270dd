// The layout's bindings over the real view model, both ways, with the
// setters' side effects, and what the tree, tabs, chat and status bar show.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetricsF>
#include <QPointer>
#include <QSignalSpy>

#include "app/Views/tests/support/main_window_fixture.h"

namespace Quorvelle::App::Views {
namespace {

using Testing::MainWindowTest;
using Testing::TypeText;
using Testing::VisitItems;
using Testing::WaitFor;

// Drives the real window over its view model from both ends: simulated clicks and keys have to
// change the view model, and setters or server lines passed to h_.Handle have to change the items
// on screen. SetUp opens the window without a connection; tests that need a roster call
// h_.Connected() first, which gives the server Room with the channels Lobby and Music, and the
// clients Echo and me in Lobby. Items are looked up by object name, shown text or tree node, and
// whatever the window updates later is polled with WaitFor.
class MainWindowBindingsTest : public MainWindowTest {
 protected:
  void SetUp() override { Open(); }

  // Reads through the property system, so the tests need no C++ type for the item. The named item
  // has to exist, since its property is read at once.
  QString TextOf(const char* name) { return Named(name)->property("text").toString(); }
  bool Checked(const char* name) { return Named(name)->property("checked").toBool(); }
  // A missing item counts as disabled, and isEnabled is also false for an item under a disabled
  // parent.
  bool Enabled(QQuickItem* item) { return item && item->isEnabled(); }
  // This is the list view's own count, which may trail the model after a tab change, so the tests
  // compare it inside WaitFor.
  int ChatRows() { return Named("ChatLines")->property("count").toInt(); }

  // The tab headers as shown, with the checked one in brackets.
  QStringList TabStrip() {
    QStringList shown;
    VisitItems(Named("ChatTabs"), [&](QQuickItem* item) {
      // QML types get a generated suffix on their class name, so the name is matched by its start.
      if (!QByteArray(item->metaObject()->className()).startsWith("ChatTabButton")) return;
      const QString label = item->property("label").toString();
      shown << (item->property("checked").toBool() ? u'[' + label + u']' : label);
    });
    return shown;
  }
  // The label is matched whole, including the unread mark: an unread lobby is found as "Lobby *",
  // not as "Lobby". Returns null when no tab matches.
  QQuickItem* TabButton(const QString& label) {
    QQuickItem* found = nullptr;
    VisitItems(Named("ChatTabs"), [&](QQuickItem* item) {
      // The visit goes on after a hit, so the check on found keeps the first match.
      if (!found && QByteArray(item->metaObject()->className()).startsWith("ChatTabButton") &&
          item->property("label").toString() == label) {
        found = item;
      }
    });
    return found;
  }

  // Opens the context menu on a node's row, or with the node selected on
  // the tree below its rows, and reads each item's enabled state.
  QStringList ContextMenuEnabled(const Models::TreeNode* node, bool beside_rows = false) {
    QQuickItem* row = WaitForRowOf(node);
    EXPECT_TRUE(row);
    // ASSERT macros need a void function, so the failure is recorded above and an empty list goes
    // back, which then fails the caller's comparison as well.
    if (!row) return {};
    if (beside_rows) {
      // The left click makes the node the selection. The right click then lands 8 pixels above the
      // tree's lower edge, where the rows must not reach, so the menu has to take its node from
      // the selection.
      Click(row);
      QQuickItem* tree = Named("ServerTree");
      Testing::ClickAt(Window(), *tree, Qt::RightButton, QPointF(tree->width() / 2, tree->height() - 8));
    } else {
      Click(row, Qt::RightButton);
    }
    QStringList states;
    // The result keeps this order, and the expected lists in the tests are written to match it.
    for (const char* item : {"Join channel", "Open private chat", "Mute this person for me", "Kick", "Ban...",
                             "Create channel...", "Rename channel...", "Delete channel"}) {
      QQuickItem* entry = nullptr;
      // The menu may take a moment to appear, so each entry is polled for. One that does not turn
      // up stays null and is listed as off.
      WaitFor([&] { return (entry = WithText(QString::fromLatin1(item))) != nullptr; });
      states << QString::fromLatin1(item) + (Enabled(entry) ? "" : " (off)");
    }
    QTest::keyClick(&Window(), Qt::Key_Escape);
    // Waits until the entries are gone, so that a following call cannot read the states of a menu
    // that is still closing.
    WaitFor([this] { return WithText(QStringLiteral("Kick")) == nullptr; });
    return states;
  }
};

// Takes each toggle through the same round: on by click, off and on from code, off by click. The
// setters run after a click on purpose, since a click that broke the binding would leave the
// toggle deaf to them.
TEST_F(MainWindowBindingsTest, TogglesWriteTheViewModelAndFollowIt) {
  h_.Connected();
  struct Case {
    const char* toggle;
    std::function<bool()> read;
    std::function<void(bool)> write;
    const char* native_setter;  // the muting call the setter makes, if any
  };
  const Case cases[] = {
      {"MicrophoneToggle", [this] { return vm_->MicrophoneMuted(); }, [this](bool v) { vm_->SetMicrophoneMuted(v); },
       "input_muted(1)"},
      {"SpeakersToggle", [this] { return vm_->SpeakersMuted(); }, [this](bool v) { vm_->SetSpeakersMuted(v); },
       "output_muted(1)"},
      {"AwayToggle", [this] { return vm_->Away(); }, [this](bool v) { vm_->SetAway(v); }, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.toggle);
    // Drops what connecting and the previous round recorded. The writes and the second click at
    // the end of a round leave calls behind that would upset the exact counts below.
    h_.TakeSetterCalls();
    h_.TakeSent();
    EXPECT_FALSE(Checked(c.toggle));
    Click(Named(c.toggle));
    EXPECT_TRUE(c.read()) << "a click writes the property";
    EXPECT_TRUE(Checked(c.toggle));
    if (c.native_setter) {
      // Compares the whole list, so a second muting call from the same click would fail too.
      EXPECT_EQ(h_.TakeSetterCalls(), std::vector<std::string>{c.native_setter});
    }
    // Every one of them tells the server while connected.
    const auto sent = h_.TakeSent();
    // Has to stop the test on failure, because the next line reads the first element. There, rfind
    // with position 0 tests whether the line starts with the command.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].rfind("setstatus", 0), 0u);
    // Code changes show through the same binding, after the click too.
    c.write(false);
    EXPECT_FALSE(Checked(c.toggle));
    c.write(true);
    EXPECT_TRUE(Checked(c.toggle));
    // Leaves the toggle off again. The sound check after the loop depends on it: its click must
    // mute the microphone, not unmute it.
    Click(Named(c.toggle));
    EXPECT_FALSE(c.read());
  }
  // Muting the microphone asks for its sound.
  h_.TakeSounds();
  Click(Named("MicrophoneToggle"));
  EXPECT_EQ(h_.TakeSounds(), QStringList{"muted"});
}

TEST_F(MainWindowBindingsTest, TheMicrophoneToggleExplainsItselfOnHover) {
  QQuickItem* toggle = Named("MicrophoneToggle");
  // Searches the whole scene for the tip's text, so it does not matter where the tip hangs in the
  // item tree. The type is tested by class name because QQuickText has no public header.
  auto tip_shown = [this] {
    bool shown = false;
    VisitItems(Window().contentItem(), [&](QQuickItem* item) {
      shown = shown || (item->isVisible() && item->inherits("QQuickText") &&
                        item->property("text").toString() == "Mute or unmute your microphone");
    });
    return shown;
  };
  EXPECT_FALSE(tip_shown());
  // From elsewhere: the pointer may still rest where an earlier test left it.
  QTest::mouseMove(&Window(), QPoint(Window().width() / 2, Window().height() / 2));
  // mapToScene turns the toggle's own centre into window coordinates, which mouseMove expects.
  QTest::mouseMove(&Window(), toggle->mapToScene({toggle->width() / 2, toggle->height() / 2}).toPoint());
  EXPECT_TRUE(WaitFor(tip_shown));
}

TEST_F(MainWindowBindingsTest, DisconnectButtonFollowsTheConnectionButTheMenuItemStaysEnabled) {
  EXPECT_FALSE(Enabled(Named("DisconnectButton")));
  Click(MenuHeader(QStringLiteral("&Connections")));
  QQuickItem* item = nullptr;
  // The assignment inside the condition keeps the found item for the check that follows the wait.
  ASSERT_TRUE(WaitFor([&] { return (item = WithText(QStringLiteral("&Disconnect"))) != nullptr; }));
  EXPECT_TRUE(Enabled(item));
  QTest::keyClick(&Window(), Qt::Key_Escape);
  h_.Connected();
  EXPECT_TRUE(Enabled(Named("DisconnectButton")));
}

// Sends three welcome lines with growing rights, and the items must follow each one without a
// reconnect. The menu is read on Echo's row and beside the rows, which must agree.
TEST_F(MainWindowBindingsTest, AdminAndCreateRightsEnableTheirItems) {
  h_.Connected();
  const auto echo = h_.ClientById(2);
  h_.Handle({"welcome server=Room perms=speak=1"});
  EXPECT_FALSE(Enabled(Named("CreateChannelButton")));
  // Delete channel stays off in all three expected lists, even for an admin, as the menu is opened
  // for a client. Rename channel stays on in all of them.
  const QStringList plain_user({"Join channel", "Open private chat", "Mute this person for me", "Kick (off)",
                                "Ban... (off)", "Create channel... (off)", "Rename channel...", "Delete channel (off)"});
  EXPECT_EQ(ContextMenuEnabled(echo.get()), plain_user);
  EXPECT_EQ(ContextMenuEnabled(echo.get(), true), plain_user);
  // The doubled backslash puts \s on the wire, an escaped space that keeps both rights inside the
  // one perms value.
  h_.Handle({"welcome server=Room perms=speak=1\\screatechannel=1"});
  EXPECT_TRUE(Enabled(Named("CreateChannelButton")));
  EXPECT_EQ(ContextMenuEnabled(echo.get()),
            QStringList({"Join channel", "Open private chat", "Mute this person for me", "Kick (off)", "Ban... (off)",
                         "Create channel...", "Rename channel...", "Delete channel (off)"}));
  // This line carries no perms at all, so admin alone has to turn on Kick, Ban and Create channel.
  h_.Handle({"welcome server=Room admin=1"});
  const QStringList admin({"Join channel", "Open private chat", "Mute this person for me", "Kick", "Ban...",
                           "Create channel...", "Rename channel...", "Delete channel (off)"});
  EXPECT_EQ(ContextMenuEnabled(echo.get()), admin);
  EXPECT_EQ(ContextMenuEnabled(echo.get(), true), admin);
}

TEST_F(MainWindowBindingsTest, DraftFollowsEveryEditAndClearsTheBox) {
  QQuickItem* input = Named("ChatInput");
  Click(input);
  // Typed keys go to the item with active focus, so typing before the click took effect would lose
  // letters.
  ASSERT_TRUE(WaitFor([input] { return input->hasActiveFocus(); }));
  QSignalSpy changes(vm_, &ViewModels::MainViewModel::DraftChanged);
  TypeText(Window(), QStringLiteral("hey"));
  EXPECT_EQ(vm_->Draft(), "hey");
  // Three letters give three signals. One write when the box loses focus, or two writes per key,
  // would show here.
  EXPECT_EQ(changes.count(), 3) << "one write per edit";
  // The box already holds typed text at this point, so this shows that an edit does not cut it off
  // from the view model.
  vm_->SetDraft(QString());
  EXPECT_EQ(input->property("text").toString(), QString());
  vm_->SetDraft(QStringLiteral("from code"));
  EXPECT_EQ(input->property("text").toString(), "from code");
}

TEST_F(MainWindowBindingsTest, TabsFollowActiveTabBothWays) {
  h_.Connected();
  // Connecting focused the own channel's tab.
  EXPECT_EQ(TabStrip(), QStringList({"Room", "[Lobby]"}));
  vm_->ServerTab().AddSystem(QStringLiteral("one"));
  vm_->SetActiveTab(&vm_->ServerTab());
  EXPECT_EQ(TabStrip(), QStringList({"[Room]", "Lobby"}));
  // The strip is compared at once, but the chat list gets time to take over the new tab's lines.
  EXPECT_TRUE(WaitFor([&] { return ChatRows() == vm_->ServerTab().Lines().Count(); }));

  // A click selects the tab and clears its unread mark.
  Models::ChatTab* lobby = vm_->Tabs().At(1).get();
  // The mark is set on a tab that is not active, and it shows as " *" after the title. Selecting
  // the tab then has to bring the label back to plain "Lobby".
  lobby->SetHasUnread(true);
  EXPECT_EQ(TabStrip(), QStringList({"[Room]", "Lobby *"}));
  Click(TabButton(QStringLiteral("Lobby *")));
  EXPECT_EQ(vm_->ActiveTab(), lobby);
  EXPECT_EQ(TabStrip(), QStringList({"Room", "[Lobby]"}));
  EXPECT_TRUE(WaitFor([&] { return ChatRows() == lobby->Lines().Count(); }));

  // A live title change.
  vm_->ServerTab().SetTitle(QStringLiteral("Renamed"));
  EXPECT_EQ(TabStrip(), QStringList({"Renamed", "[Lobby]"}));

  // No active tab: nothing selected, no lines.
  vm_->SetActiveTab(nullptr);
  EXPECT_EQ(TabStrip(), QStringList({"Renamed", "Lobby"}));
  EXPECT_TRUE(WaitFor([&] { return ChatRows() == 0; }));
}

// Echo's tab moves from index 2 to index 1 when the lobby's tab goes. The active tab must stay the
// same object, with no write back from a strip whose index shifted.
TEST_F(MainWindowBindingsTest, RemovingATabBeforeTheActiveOneChangesNothing) {
  h_.Connected();
  auto echo = h_.ClientById(2);
  auto private_tab = vm_->TabForUser(*echo);
  vm_->SetActiveTab(private_tab.get());
  private_tab->AddSystem(QStringLiteral("private line"));
  EXPECT_EQ(TabStrip(), QStringList({"Room", "Lobby", "[Echo]"}));
  // Created after the private tab was made active, so that change is not counted.
  QSignalSpy active_changes(vm_, &ViewModels::MainViewModel::ActiveTabChanged);
  // The lobby's channel goes away, and its tab with it.
  h_.Handle({"channellist cid=11 name=Music"});
  EXPECT_EQ(TabStrip(), QStringList({"Room", "[Echo]"}));
  EXPECT_EQ(vm_->ActiveTab(), private_tab.get());
  EXPECT_EQ(active_changes.count(), 0);
  EXPECT_TRUE(WaitFor([&] { return ChatRows() == private_tab->Lines().Count(); }));
}

TEST_F(MainWindowBindingsTest, TreeRowsShowNamesDetailsAndStatusColours) {
  h_.Connected();
  // Six clients sit in channel 10, which has 8 places, is locked and has a topic: "[6/8] [locked]
  // [Music]". Channel 11 has an empty topic, no lock and nobody in it, which leaves "[0/4]".
  h_.Handle(
      {"channellist cid=10 name=Lobby topic=Music locked=1 max_users=8|cid=11 name=Empty topic= locked=0 max_users=4",
       "userlist clid=1 name=me cid=10 uid=own-uid|clid=2 name=Echo cid=10 uid=echo-uid talking=1"
       "|clid=3 name=Mic cid=10 mic_muted=1|clid=4 name=Gone cid=10 away=1"
       "|clid=5 name=Quiet cid=10 can_speak=0|clid=6 name=Boss cid=10 admin=1"});
  struct Row {
    const Models::TreeNode* node;
    const char* name;
    const char* detail;
  };
  const Row rows[] = {
      {h_.ChannelById(10).get(), "Lobby", "[6/8] [locked] [Music]"},
      {h_.ChannelById(11).get(), "Empty", "[0/4]"},
      {h_.ClientById(1).get(), "me", "(you)"},
      {h_.ClientById(2).get(), "Echo", ""},
      {h_.ClientById(3).get(), "Mic", "microphone off"},
      {h_.ClientById(4).get(), "Gone", "away"},
      {h_.ClientById(5).get(), "Quiet", "cannot speak"},
      {h_.ClientById(6).get(), "Boss", "admin"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    QQuickItem* row = WaitForRowOf(r.node);
    ASSERT_TRUE(row);
    EXPECT_EQ(PartOf(row, "NodeName")->property("text").toString(), r.name);
    EXPECT_EQ(PartOf(row, "NodeDetail")->property("text").toString(), r.detail);
    // The cast gives null for the two channels, so the mark's colour is compared for clients
    // alone. It is read from the rendered window, not from a property.
    if (auto* client = qobject_cast<const Models::ClientNode*>(r.node)) {
      QQuickItem* mark = PartOf(row, "NodeMark");
      EXPECT_TRUE(Testing::Near(Testing::PixelOf(Window(), *mark, {4.5, 4.5}), client->StatusBrush()));
    }
  }
  // The server row: the name, the slots and the gradient mark.
  QQuickItem* server = WaitForRowOf(&vm_->ServerRoot());
  ASSERT_TRUE(server);
  EXPECT_EQ(PartOf(server, "NodeDetail")->property("text").toString(), vm_->ServerRoot().SlotText());
  // A change of a node shows at once.
  h_.ClientById(3)->SetInputMuted(false);
  // Client 3 showed "microphone off" in the loop above, so the empty text proves that the row
  // followed the setter without a new user list.
  EXPECT_EQ(PartOf(WaitForRowOf(h_.ClientById(3).get()), "NodeDetail")->property("text").toString(), "");
}

// Lost events leave the roster wrong where the user looks at it, until the
// next whole user list.
TEST_F(MainWindowBindingsTest, TheServerRowSaysTheUserListMayBeOutOfDateAfterLostEvents) {
  h_.Connected();
  h_.Handle({"notifyeventslost count=40"});
  QQuickItem* server = WaitForRowOf(&vm_->ServerRoot());
  ASSERT_TRUE(server);
  QQuickItem* detail = PartOf(server, "NodeDetail");
  // Two clients are known, out of 32 slots. The whole user list that follows names one client, so
  // the count falls to 1/32 and the warning goes.
  EXPECT_EQ(detail->property("text").toString(), "2/32 [user list may be out of date]");
  h_.Handle({"userlist clid=1 name=me cid=10 uid=own-uid"});
  EXPECT_EQ(detail->property("text").toString(), "1/32");
}

TEST_F(MainWindowBindingsTest, SelectionFollowsBothWaysAndSurvivesARebuild) {
  h_.Connected();
  const auto echo = h_.ClientById(2);
  QQuickItem* echo_row = WaitForRowOf(echo.get());
  ASSERT_TRUE(echo_row);
  Click(echo_row);
  EXPECT_EQ(vm_->SelectedNode(), echo.get());
  EXPECT_TRUE(echo_row->property("selected").toBool());

  // Arrow keys walk the rows (server, Lobby, Echo, me, Music).
  QTest::keyClick(&Window(), Qt::Key_Down);
  EXPECT_EQ(vm_->SelectedNode()->DisplayName(), "me");
  QTest::keyClick(&Window(), Qt::Key_Up);
  EXPECT_EQ(vm_->SelectedNode(), echo.get());

  // A rebuild moves rows (a new client sorts first) without a selection write.
  QSignalSpy selection_changes(vm_, &ViewModels::MainViewModel::SelectedNodeChanged);
  // Aaron sorts before Echo and takes the row Echo had. A selection kept by row number would now
  // sit on Aaron, which the checks on both rows would catch.
  h_.Handle({"userjoined clid=7 name=Aaron cid=10 uid=aaron"});
  EXPECT_EQ(h_.Tree(), "Room[Lobby[Aaron,Echo,me],Music[]]");
  EXPECT_EQ(selection_changes.count(), 0);
  EXPECT_EQ(vm_->SelectedNode(), echo.get());
  EXPECT_TRUE(WaitForRowOf(echo.get())->property("selected").toBool());
  EXPECT_FALSE(WaitForRowOf(h_.ClientById(7).get())->property("selected").toBool());

  // None from code clears it.
  vm_->SetSelectedNode(nullptr);
  int selected_rows = 0;
  VisitItems(Named("ServerTree"), [&](QQuickItem* item) {
    if (item->isVisible() && QByteArray(item->metaObject()->className()).startsWith("ServerTreeRow") &&
        item->property("selected").toBool()) {
      ++selected_rows;
    }
  });
  EXPECT_EQ(selected_rows, 0);
}

TEST_F(MainWindowBindingsTest, NodesTheKeyboardWalkedOverOutliveTheScriptCollector) {
  h_.Connected();
  // A QPointer turns null when its object is deleted, so the test can notice a deletion without
  // touching a dead node.
  const QPointer<Models::TreeNode> echo = h_.ClientById(2).get();
  const QPointer<Models::TreeNode> lobby = h_.ChannelById(10).get();
  Click(WaitForRowOf(echo.data()));
  // The arrow keys look every row's node up from script.
  QTest::keyClick(&Window(), Qt::Key_Down);
  QTest::keyClick(&Window(), Qt::Key_Up);
  ASSERT_EQ(vm_->SelectedNode(), echo.data());
  // Qt hands a parentless object returned to script over to the script engine unless its ownership
  // was set explicitly. The collector could then delete a node that the view model still uses.
  EXPECT_EQ(QJSEngine::objectOwnership(echo.data()), QJSEngine::CppOwnership);
  EXPECT_EQ(QJSEngine::objectOwnership(lobby.data()), QJSEngine::CppOwnership);

  // The view model owns its nodes: a collection must not delete them.
  engine_.collectGarbage();
  // The collector deletes objects through deleteLater, so a wrong deletion would stay hidden until
  // the deferred deletes are run here.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(echo.isNull());
  EXPECT_FALSE(lobby.isNull());
  EXPECT_EQ(h_.Tree(), "Room[Lobby[Echo,me],Music[]]");
}

TEST_F(MainWindowBindingsTest, ExpansionFollowsTheNodeFlagBothWaysAndSurvivesARebuild) {
  h_.Connected();
  const auto lobby = h_.ChannelById(10);
  const auto echo = h_.ClientById(2);
  // Nodes start expanded, so their children show.
  ASSERT_TRUE(WaitForRowOf(echo.get()));

  // A click on the expander collapses the row and writes the flag.
  QQuickItem* lobby_row = WaitForRowOf(lobby.get());
  Click(PartOf(lobby_row, "Expander"));
  EXPECT_FALSE(lobby->IsExpanded());
  // The flag is written by the click itself, while the child rows may take a moment to go.
  EXPECT_TRUE(WaitFor([&] { return RowOf(echo.get()) == nullptr; }));

  // Rows that move in a rebuild keep the state.
  h_.Handle({"userjoined clid=7 name=Aaron cid=10 uid=aaron",
             "channellist cid=9 name=Attic|cid=10 name=Lobby|cid=11 name=Music"});
  // Waits for Lobby's row in the rebuilt tree first, so that Echo's missing row means a collapsed
  // channel and not a tree still being laid out.
  EXPECT_TRUE(WaitForRowOf(lobby.get()));
  EXPECT_FALSE(lobby->IsExpanded());
  EXPECT_EQ(RowOf(echo.get()), nullptr);

  // The flag set from code opens it again.
  lobby->SetIsExpanded(true);
  EXPECT_TRUE(WaitForRowOf(echo.get()));
  // The keyboard collapses the selected row too.
  vm_->SetSelectedNode(lobby.get());
  // Selecting from code does not give the tree the keyboard, and without focus the Left key would
  // go elsewhere.
  Named("ServerTree")->forceActiveFocus();
  QTest::keyClick(&Window(), Qt::Key_Left);
  EXPECT_FALSE(lobby->IsExpanded());
}

TEST_F(MainWindowBindingsTest, StatusBarShowsTheViewModelsTexts) {
  EXPECT_EQ(TextOf("PingText"), "");
  EXPECT_EQ(TextOf("StatusText"), vm_->StatusText());
  EXPECT_EQ(TextOf("ConnectionText"), vm_->ConnectionText());
  EXPECT_EQ(TextOf("SteamName"), vm_->SteamName());
  EXPECT_EQ(TextOf("SignInButton"), vm_->SignInText());
  h_.Connected();
  Interop::Testing::Fake().ping = 23;
  // The fake's figures are set behind the view model's back; they reach the status bar with the
  // next Pump.
  vm_->Pump();
  EXPECT_EQ(TextOf("PingText"), "ping 23 ms");
  EXPECT_EQ(TextOf("StatusText"), "Connected to Room");
  EXPECT_EQ(TextOf("ConnectionText"), vm_->ConnectionText());
  // A lost connection leaves no figure of its own behind.
  Interop::Testing::Fake().input_level_db = -30.0f;
  vm_->Pump();
  // Makes sure the meter stood above zero before the connection is lost, otherwise the zero
  // checked at the end would prove nothing.
  ASSERT_GT(Named("LevelMeter")->property("value").toDouble(), 0.0);
  h_.Handle({"notifyconnectstatus status=0"});
  EXPECT_EQ(TextOf("PingText"), "");
  EXPECT_EQ(Named("LevelMeter")->property("value").toDouble(), 0.0);
}

TEST_F(MainWindowBindingsTest, InformationPanelShowsTheSelection) {
  h_.Connected();
  vm_->SetSelectedNode(h_.ClientById(2).get());
  EXPECT_EQ(TextOf("InfoTitle"), vm_->InfoTitle());
  QStringList shown;
  VisitItems(Named("InfoPanel"), [&](QQuickItem* item) {
    if (item->objectName() == "InfoLine") shown << item->property("text").toString();
  });
  // Without this check two empty lists would compare equal and the test would pass with nothing on
  // the panel.
  EXPECT_FALSE(shown.isEmpty());
  EXPECT_EQ(shown, vm_->InfoLines());
}

TEST_F(MainWindowBindingsTest, TheTimeColumnFollowsShowTimestamps) {
  vm_->ServerTab().AddSystem(QStringLiteral("a line"));
  vm_->SetActiveTab(&vm_->ServerTab());
  // Gives one entry for each time item, true where it is visible. Hidden ones are kept in the
  // list, so the tests can tell a hidden time from a missing one.
  auto time_shown = [this] {
    QList<bool> shown;
    VisitItems(Named("ChatLines"), [&](QQuickItem* item) {
      if (item->objectName() == "LineTime") shown << item->isVisible();
    });
    return shown;
  };
  // The checks at the end ask whether the list contains a value, and an empty list would satisfy
  // them both, so at least one time item has to exist first.
  ASSERT_TRUE(WaitFor([&] { return !time_shown().isEmpty(); }));
  QStringList times;
  QFont time_font;
  VisitItems(Named("ChatLines"), [&](QQuickItem* item) {
    if (item->objectName() != "LineTime") return;
    times << item->property("text").toString();
    time_font = item->property("font").value<QFont>();
  });
  EXPECT_EQ(times.value(0), vm_->ServerTab().Lines().At(0)->TimeText());
  // Times line up when every glyph they use is as wide as the widest letter;
  // some monospaced families do not call themselves fixed-pitch.
  const QFontMetricsF metrics(time_font);
  for (const QString& glyph : {QStringLiteral("1"), QStringLiteral("0"), QStringLiteral(":")}) {
    EXPECT_EQ(metrics.horizontalAdvance(glyph), metrics.horizontalAdvance(QStringLiteral("W")))
        << glyph.toStdString() << " in " << QFontInfo(time_font).family().toStdString();
  }
  EXPECT_EQ(time_font.pixelSize(), 11);
  vm_->SetShowTimestamps(false);
  // No time may still be visible. The last check is the reverse: none may stay hidden once
  // timestamps are back on.
  EXPECT_FALSE(time_shown().contains(true));
  vm_->SetShowTimestamps(true);
  EXPECT_FALSE(time_shown().contains(false));
}

TEST_F(MainWindowBindingsTest, ALongLineWrapsWithin820PixelsUnderItsTimeAndSender) {
  vm_->SetActiveTab(&vm_->ServerTab());
  // Four hundred times five characters make 2000, far more than fits on one line of 820 pixels.
  const QString long_text = QStringLiteral("word ").repeated(400);
  vm_->ServerTab().Add(
      QSharedPointer<Models::ChatLine>::create(QStringLiteral("Echo"), long_text, false, QDateTime::currentDateTime()));
  QQuickItem* text = nullptr;
  ASSERT_TRUE(WaitFor([&] {
    VisitItems(Named("ChatLines"), [&](QQuickItem* item) {
      // Matches on the full text, so another line in the list cannot be measured by mistake.
      if (item->objectName() == "LineText" && item->property("text").toString() == long_text) text = item;
    });
    return text != nullptr;
  }));
  EXPECT_LE(text->width(), 820);
  EXPECT_GT(text->property("lineCount").toInt(), 5);
  QQuickItem* sender = nullptr;
  // Searches from the text's parent, so the sender found belongs to the same chat line.
  VisitItems(text->parentItem(), [&](QQuickItem* item) {
    if (item->objectName() == "LineSender") sender = item;
  });
  ASSERT_TRUE(sender);
  EXPECT_EQ(sender->property("text").toString(), "<Echo>");
  EXPECT_EQ(sender->y(), text->y()) << "the sender stays at the top";
}

TEST_F(MainWindowBindingsTest, ScrollChatToEndShowsTheNewestLine) {
  vm_->SetActiveTab(&vm_->ServerTab());
  for (int i = 0; i < 200; ++i) vm_->ServerTab().AddSystem(QStringLiteral("line %1").arg(i));
  QQuickItem* lines = Named("ChatLines");
  ASSERT_TRUE(WaitFor([&] { return lines->property("count").toInt() == vm_->ServerTab().Lines().Count(); }));
  // A list view's content need not start at 0, so originY is used to reach the real top.
  lines->setProperty("contentY", lines->property("originY").toReal());
  // The view has to be away from the end first, or the scroll below could do nothing and still
  // pass.
  EXPECT_FALSE(lines->property("atYEnd").toBool());
  window_->ScrollChatToEnd();
  EXPECT_TRUE(WaitFor([&] { return lines->property("atYEnd").toBool(); }));
}

TEST_F(MainWindowBindingsTest, TheMeterShowsTheInputLevel) {
  QQuickItem* bar = Named("LevelBar");
  QQuickItem* meter = Named("LevelMeter");
  ASSERT_TRUE(bar && meter);
  EXPECT_EQ(meter->width(), 120);
  EXPECT_EQ(meter->height(), 8);
  h_.Connected();
  // The bar is 120 pixels at full width, and -30 dB fills half of it. A straight scale from -96 to
  // 0 would give 82.5 pixels there, so such a mapping fails. The lowest level must leave the bar
  // at exactly 0.
  for (const auto& [db, width] : {std::pair{-96.0f, 0.0}, std::pair{-30.0f, 60.0}, std::pair{0.0f, 120.0}}) {
    Interop::Testing::Fake().input_level_db = db;
    vm_->Pump();
    EXPECT_DOUBLE_EQ(bar->width(), width) << db;
  }
}

}  // namespace
}  // namespace Quorvelle::App::Views
