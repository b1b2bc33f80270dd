// What a screen reader is told about the main window, read in-process
// through Qt's accessibility interfaces: the tree's rows with their states
// and names, the row the keyboard is on, the toggles' names and the chat
// tabs' selected state. (Qt hands out the events only to a platform reader:
// the end-to-end tests under X read those.)
#include <gtest/gtest.h>

#include <QAccessible>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <functional>
#include <vector>

#include "app/Models/ClientNode.h"
#include "app/Views/tests/support/main_window_fixture.h"

namespace Quorvelle::App::Views {
namespace {

using Testing::MainWindowTest;
using Testing::VisitItems;
using Testing::WaitFor;

// Reads the main window's accessibility tree in-process and compares it with what the view model
// holds and what is on screen. SetUp opens and activates the window, feeds in a connected room and
// waits until Echo's row exists, so the tests start from a filled tree. They then change state
// through the view model, through key presses or through server lines passed to h_, and read
// roles, names and state flags back by way of Of. Rows are found from their model node, because
// the item that shows a node may be replaced.
class MainWindowAccessibilityTest : public MainWindowTest {
 protected:
  void SetUp() override {
    // Switched on before the window opens, so its items are created with accessibility already
    // active.
    QAccessible::setActive(true);
    Open();
    Window().requestActivate();
    // Key presses need an active window. A fatal failure in SetUp makes the test framework skip
    // the test body, so the tests can rely on this having succeeded.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window()));
    h_.Connected();
    // Rows appear some time after the model changes, so the wait is for the row itself and not
    // just for the client.
    ASSERT_TRUE(WaitFor([this] { return RowOf(Client("Echo")) != nullptr; }));
  }

  // Gives the first client whose display name matches, or null when there is none. The view model
  // keeps ownership, so the pointer is good only while the client stays in its list.
  Models::ClientNode* Client(const QString& name) {
    for (const auto& client : vm_->Clients().Values()) {
      if (client->DisplayName() == name) return client.get();
    }
    return nullptr;
  }
  Models::TreeNode* Channel(const QString& name) {
    for (const auto& channel : vm_->Channels().Values()) {
      if (channel->DisplayName() == name) return channel.get();
    }
    return nullptr;
  }
  // Qt owns the interface it returns, so callers must not delete it.
  static QAccessibleInterface* Of(QObject* object) { return QAccessible::queryAccessibleInterface(object); }

  // The names of the tree's items, top to bottom, as the reader lists them.
  QStringList TreeItems() {
    QStringList names;
    QAccessibleInterface* tree = Of(Named("ServerTree"));
    if (!tree) return names;
    // Pairs of vertical position and name. The order of the accessible children need not be the
    // order on screen, so the rows are sorted by y to read from top to bottom.
    std::vector<std::pair<int, QString>> items;
    for (int i = 0; i < tree->childCount(); ++i) {
      QAccessibleInterface* child = tree->child(i);
      // Skips children that aren't rows, and rows marked invisible, which would otherwise add
      // names that the user can't see.
      if (child && child->role() == QAccessible::TreeItem && !child->state().invisible) {
        items.emplace_back(child->rect().y(), child->text(QAccessible::Name));
      }
    }
    std::sort(items.begin(), items.end());
    for (const auto& item : items) names << item.second;
    return names;
  }
};

TEST_F(MainWindowAccessibilityTest, RowsAreTreeItemsNamedAsShownWithTheirExpansion) {
  // Pins the order as well as the wording: the room, then Lobby with its two people beneath it,
  // then the empty Music channel.
  EXPECT_EQ(TreeItems(), QStringList({"Room 2/32", "Lobby [2]", "Echo", "me (you)", "Music"}));
  QAccessibleInterface* lobby = Of(RowOf(Channel("Lobby")));
  ASSERT_TRUE(lobby);
  EXPECT_EQ(lobby->role(), QAccessible::TreeItem);
  EXPECT_EQ(lobby->parent(), Of(Named("ServerTree"))) << "the row belongs to the tree";
  EXPECT_TRUE(lobby->state().expandable);
  EXPECT_TRUE(lobby->state().expanded);
  EXPECT_FALSE(lobby->state().collapsed);
  EXPECT_TRUE(lobby->state().selectable);
  EXPECT_TRUE(lobby->state().focusable);
  EXPECT_FALSE(Of(RowOf(Channel("Music")))->state().expandable) << "an empty channel has nothing to expand";

  // The row's texts are its name; it has no parts of its own to visit.
  EXPECT_EQ(lobby->childCount(), 0);
  EXPECT_TRUE(lobby->rect().isValid());
}

TEST_F(MainWindowAccessibilityTest, APersonsRowSaysWhatItsWordsAndMarkShow) {
  Models::ClientNode* echo = Client("Echo");
  struct Case {
    const char* what;
    std::function<void()> change;
    const char* name;
  };
  // The rows build on each other, as changes are not undone between them. Muting Echo while it
  // talks gives "microphone off", and unmuting brings back "talking" because the talking flag from
  // the first row is still set. Reordering the rows would change the expected names.
  const Case cases[] = {
      {"talking shows in the mark only", [&] { echo->SetIsTalking(true); }, "Echo talking"},
      {"muted while talking: the mark shows the mute", [&] { echo->SetInputMuted(true); }, "Echo microphone off"},
      {"unmuted, still talking", [&] { echo->SetInputMuted(false); }, "Echo talking"},
      {"away while talking: the mark shows away", [&] { echo->SetAway(true); }, "Echo away"},
      {"back and quiet", [&] { echo->SetAway(false), echo->SetIsTalking(false); }, "Echo"},
      {"an admin with speakers off", [&] { echo->SetIsAdminUser(true), echo->SetOutputMuted(true); },
       "Echo admin, speakers off"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    QQuickItem* row = RowOf(echo);
    ASSERT_TRUE(row);
    EXPECT_EQ(Of(row)->text(QAccessible::Name), QString::fromLatin1(c.name));
  }
}

TEST_F(MainWindowAccessibilityTest, TheArrowsMoveTheFocusAndTheSelectionToTheRowAndItsFoldingShows) {
  Named("ServerTree")->forceActiveFocus(Qt::TabFocusReason);
  QTest::keyClick(&Window(), Qt::Key_Down);
  QTest::keyClick(&Window(), Qt::Key_Down);
  // Rows are looked up afresh after each key: the view may remake its
  // delegates as it lays the tree out again.
  const auto room = [&] { return Of(RowOf(vm_->Tree().At(0).get())); };
  const auto lobby = [&] { return Of(RowOf(Channel("Lobby"))); };
  ASSERT_TRUE(room() && lobby());
  // Focus and selection are both checked on the new row and on the one above it, so a row that
  // kept either state after the move would be caught.
  EXPECT_TRUE(lobby()->state().focused);
  EXPECT_TRUE(lobby()->state().selected);
  EXPECT_FALSE(room()->state().focused);
  EXPECT_FALSE(room()->state().selected);

  QTest::keyClick(&Window(), Qt::Key_Left);
  ASSERT_TRUE(lobby());
  EXPECT_TRUE(lobby()->state().collapsed);
  EXPECT_FALSE(lobby()->state().expanded);
  QTest::keyClick(&Window(), Qt::Key_Right);
  ASSERT_TRUE(lobby());
  EXPECT_TRUE(lobby()->state().expanded);

  // Leaving the tree takes the focus off the row.
  Named("ChatInput")->forceActiveFocus(Qt::TabFocusReason);
  ASSERT_TRUE(lobby());
  EXPECT_FALSE(lobby()->state().focused);
  // Selection outlives focus: the row stays chosen while the user types in the chat box.
  EXPECT_TRUE(lobby()->state().selected);
}

TEST_F(MainWindowAccessibilityTest, TheKeyboardStartsOnTheFirstControl) {
  // Neither SetUp nor this test gives an item focus, so the result is the window's own starting
  // point.
  EXPECT_EQ(Window().activeFocusItem(), Named("ConnectButton"));
}

TEST_F(MainWindowAccessibilityTest, DeleteChannelIsOfferedOnAChannelsRowOnly) {
  struct Case {
    const char* row;
    Models::TreeNode* node;
    bool offered;
  };
  const Case cases[] = {
      {"a person", Client("Echo"), false},
      {"a channel", Channel("Lobby"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    // The selection is set in the model and the menu is opened by key, so the menu has to follow
    // the selected node and not a mouse position.
    vm_->SetSelectedNode(c.node);
    Named("ServerTree")->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(&Window(), Qt::Key_Menu);
    QQuickItem* remove = nullptr;
    // The lambda stores the item as well as testing it, so remove points at the menu entry once
    // the wait succeeds.
    ASSERT_TRUE(WaitFor([&] { return (remove = WithText(QStringLiteral("Delete channel"))) != nullptr; }));
    EXPECT_EQ(remove->isEnabled(), c.offered);
    EXPECT_EQ(Of(remove)->state().disabled, !c.offered);
    QTest::keyClick(&Window(), Qt::Key_Escape);
    // The menu must be gone before the next row, or that row's search could find the old entry
    // with the previous enabled state.
    ASSERT_TRUE(WaitFor([&] { return WithText(QStringLiteral("Delete channel")) == nullptr; }));
  }
}

TEST_F(MainWindowAccessibilityTest, TogglesAreNamedForWhatCheckedMeans) {
  struct Case {
    const char* toggle;
    const char* name;
    std::function<void(bool)> set;
  };
  const Case cases[] = {
      {"MicrophoneToggle", "Mute microphone", [this](bool v) { vm_->SetMicrophoneMuted(v); }},
      {"SpeakersToggle", "Mute speakers", [this](bool v) { vm_->SetSpeakersMuted(v); }},
      {"AwayToggle", "Away", [this](bool v) { vm_->SetAway(v); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.toggle);
    // Read once and kept through both changes: the state is queried live, so the same interface
    // must report the new value right after the setter returns.
    QAccessibleInterface* toggle = Of(Named(c.toggle));
    ASSERT_TRUE(toggle);
    EXPECT_EQ(toggle->text(QAccessible::Name), QString::fromLatin1(c.name));
    c.set(true);
    EXPECT_TRUE(toggle->state().checked) << "checked while muted (or away)";
    c.set(false);
    EXPECT_FALSE(toggle->state().checked);
  }
}

// What comes in a tab that is not shown is told with the tab's title: a
// private message, the server's answer to a failed join, each time it comes.
TEST_F(MainWindowAccessibilityTest, LinesOfTabsNotShownAreToldWithTheirPlace) {
  // A precondition for the rest: with Lobby shown, the tabs for Echo and Room are in the
  // background, and their lines belong to the announcers looked up here.
  ASSERT_EQ(vm_->ActiveTab()->Title(), QStringLiteral("Lobby"));
  // Finds the announcer by the tab title in its place property and gives null when no tab has that
  // title. If several matched, the last one visited would win.
  const auto announcerOf = [&](const QString& place) {
    QQuickItem* found = nullptr;
    VisitItems(Window().contentItem(), [&](QQuickItem* item) {
      if (item->objectName() == QLatin1String("BackgroundAnnouncement") && item->property("place") == place) {
        found = item;
      }
    });
    return found;
  };

  h_.Handle({"chat scope=1 from=Echo fromuid=echo-uid msg=psst"});
  QQuickItem* echo = announcerOf(QStringLiteral("Echo"));
  ASSERT_TRUE(echo) << "no announcer for the new tab";
  EXPECT_EQ(echo->property("text").toString(), QStringLiteral("Echo: <Echo> psst"));

  QQuickItem* server = announcerOf(QStringLiteral("Room"));
  ASSERT_TRUE(server);
  // The signal is named as a string because the property comes from QML and has no C++ signal to
  // point at. The spy must exist before the errors are sent, or it would miss them.
  QSignalSpy told(server, SIGNAL(textChanged()));
  // The same line is sent twice. QML raises textChanged only when the value differs, so two
  // signals for equal texts mean that the announcer's text was changed in between and the repeat
  // can be read out.
  for (int i = 0; i < 2; ++i) h_.Handle({"error id=3 msg=Wrong\\spassword\\sfor\\s'Locked'."});
  EXPECT_TRUE(WaitFor([&] { return told.count() == 2; })) << "a second failure was not told";
  EXPECT_EQ(server->property("text").toString(), QStringLiteral("Room: Server: Wrong password for 'Locked'."));

  // The shown tab's lines are the other announcer's.
  h_.Handle({"chat scope=2 cid=10 from=Echo fromuid=echo-uid msg=here"});
  // Holds both when Lobby has no background announcer and when it has one whose text lacks the new
  // line.
  EXPECT_FALSE(announcerOf(QStringLiteral("Lobby")) &&
               announcerOf(QStringLiteral("Lobby"))->property("text").toString().contains(QStringLiteral("here")));
  EXPECT_EQ(vm_->ActiveTab()->Title(), QStringLiteral("Lobby")) << "the shown tab stays";
}

TEST_F(MainWindowAccessibilityTest, ChatTabsAreSelectedNotChecked) {
  std::vector<QQuickItem*> tabs;
  VisitItems(Named("ChatTabs"), [&](QQuickItem* item) {
    // The class name of a QML type carries a generated suffix, so only its beginning is compared.
    if (QByteArray(item->metaObject()->className()).startsWith("ChatTabButton")) tabs.push_back(item);
  });
  // Guards the loop below, which would pass without checking anything if no tabs were found.
  ASSERT_EQ(tabs.size(), 2u);
  for (QQuickItem* tab : tabs) {
    const QString label = tab->property("label").toString();
    SCOPED_TRACE(label.toStdString());
    QAccessibleInterface* read = Of(tab);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->role(), QAccessible::PageTab);
    EXPECT_TRUE(read->state().selectable);
    // Compared with the label rather than simply expected true, so Lobby must be selected and the
    // other tab must not be.
    EXPECT_EQ(read->state().selected, label == QLatin1String("Lobby"));
    EXPECT_FALSE(read->state().checkable);
    EXPECT_FALSE(read->state().checked);
  }
}

}  // namespace
}  // namespace Quorvelle::App::Views
