// The main window without a mouse: the Tab order, the server tree's keys,
// the panes that F6 walks, the chat tabs' keys, the menu bar, and the marks
// that show where the keyboard is.
#include <QtQuickTest/quicktest.h>
#include <gtest/gtest.h>

#include <QAccessible>
#include <QGuiApplication>
#include <QTest>
#include <cmath>

#include "app/Views/tests/support/main_window_fixture.h"

namespace Quorvelle::App::Views {
namespace {

using Testing::MainWindowTest;
using Testing::VisitItems;
using Testing::WaitFor;

// Drives the main window with synthetic key presses, then checks where focus lands, what the view
// model selected or opened, and which call reached the recorded window actions. The fixture waits
// until the window is active and the connected server's rows exist, and only then do the tests
// press keys. Several tests run a table of steps in which each step starts from the state the one
// before it left, so rows cannot be reordered or dropped alone. Focus is compared as text, so a
// failure names the stop it found. The last test reads pixels instead, to tell a visible focus
// outline from a missing one.
struct Press {
  Qt::Key key;
  Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

// Helpers here turn focus, selection and menu state into plain strings and flags that the step
// tables can hold as literals. Nodes are looked up again by name at each use, so no test has to
// keep a pointer across model changes.
class MainWindowKeyboardTest : public MainWindowTest {
 protected:
  // Connected in Lobby with Echo, beside Music; the tabs are the server's
  // ("Room") and the lobby's, which is shown.
  void SetUp() override {
    Open();
    // Activation is asynchronous and depends on the window system, so the fixture asks for it and
    // then waits. Focus checks and key handling mean little while another window is the active
    // one.
    Window().requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window()));
    h_.Connected();
    // The view makes its rows some time after the model has the nodes. Without this wait the first
    // keys could reach a tree that has no rows yet.
    ASSERT_TRUE(WaitFor([this] { return RowOf(Node("Echo")) != nullptr; }));
  }

  // The press and release go to the window and not to a chosen item, so shortcuts and the item
  // with focus compete for the key as they do for a real keyboard.
  void Key(const Press& press) { QTest::keyClick(&Window(), press.key, press.modifiers); }

  // Looks through channels, then clients, then the tree's top row, and returns the first match, so
  // names used in the tests must differ across all three. The pointer is borrowed from the view
  // model; an unknown name gives null.
  Models::TreeNode* Node(const QString& name) {
    for (const auto& channel : vm_->Channels().Values()) {
      if (channel->DisplayName() == name) return channel.get();
    }
    for (const auto& client : vm_->Clients().Values()) {
      if (client->DisplayName() == name) return client.get();
    }
    if (vm_->Tree().Count() > 0 && vm_->Tree().At(0)->DisplayName() == name) return vm_->Tree().At(0).get();
    return nullptr;
  }
  QString Selected() { return vm_->SelectedNode() ? vm_->SelectedNode()->DisplayName() : QStringLiteral("none"); }

  // Where the keyboard is: a tab by its label, anything else by its name.
  QString Where() {
    QQuickItem* item = Window().activeFocusItem();
    if (item == nullptr) return QStringLiteral("nowhere");
    // Focus can sit on an unnamed inner item, so the search climbs towards the root until
    // something can be named. At each level the tab check comes before the name check, so a tab is
    // always reported by its label. The class name is matched by its start because QML adds a
    // suffix to it, as in ChatTabButton_QMLTYPE_12.
    for (QQuickItem* at = item; at != nullptr; at = at->parentItem()) {
      if (QByteArray(at->metaObject()->className()).startsWith("ChatTabButton")) {
        return QStringLiteral("tab ") + at->property("label").toString();
      }
      if (!at->objectName().isEmpty()) return at->objectName();
    }
    // With no name found up to the root, the class of the focused item itself is reported, which
    // still helps in a failure message.
    return QString::fromLatin1(item->metaObject()->className());
  }

  // A popup menu is a QObject but not a visual item, so it is found among the tree's object
  // children instead of by walking items.
  QObject* TreeMenu() { return Named("ServerTree")->findChild<QObject*>(QStringLiteral("TreeContextMenu")); }
  // For a Controls popup, opened is true only when no enter or exit transition is running. Waiting
  // for true therefore means the menu is fully open, while false is already reached when closing
  // starts.
  bool MenuOpen() { return TreeMenu()->property("opened").toBool(); }
};

TEST_F(MainWindowKeyboardTest, TabStopsOnceAtTheTreeAndOnceAtTheTabsBothWays) {
  Named("ConnectButton")->forceActiveFocus(Qt::TabFocusReason);
  QStringList forward{Where()};
  // The limit ends the loop if focus never comes back to its start. The expected ring has 12
  // stops, so 30 presses are more than a full round.
  for (int i = 0; i < 30; ++i) {
    Key({Qt::Key_Tab});
    // Coming back to the first stop closes the ring, and that stop is not added twice. A tree that
    // took one stop for each row would show up as ServerTree repeated in the list.
    if (Where() == forward.front()) break;
    forward << Where();
  }
  const QStringList expected{"ConnectButton", "DisconnectButton", "MicrophoneToggle", "SpeakersToggle",
                             "AwayToggle",    "ThemeButton",      "SignInButton",     "ServerTree",
                             "tab Lobby",     "ChatLines",        "ChatInput",        "SendButton"};
  EXPECT_EQ(forward.join(", ").toStdString(), expected.join(", ").toStdString());

  const QString start = Where();
  QStringList backward{start};
  for (int i = 0; i < 30; ++i) {
    // Qt reports Shift+Tab as the key Backtab with Shift held, not as Tab with a modifier.
    Key({Qt::Key_Backtab, Qt::ShiftModifier});
    if (Where() == start) break;
    // Inserting behind the start reverses the walk as it is recorded: SendButton comes first, then
    // ChatInput goes in before it, giving ConnectButton, ChatInput, SendButton. The finished list
    // can then be compared directly with the forward one.
    backward.insert(1, Where());
  }
  EXPECT_EQ(backward, forward) << "Shift+Tab walks the same stops back";
}

TEST_F(MainWindowKeyboardTest, TheTreesKeysWalkFoldAndActOnTheRows) {
  Named("ServerTree")->forceActiveFocus(Qt::TabFocusReason);
  struct Step {
    const char* what;
    Press press;
    const char* selected;
    const char* call;  // what reached the window's actions, if anything
  };
  // With everything unfolded the rows are Room, Lobby, Echo, me, Music. Once Left has folded
  // Lobby, one Down goes from Lobby straight to Music, which shows that Echo and me are skipped.
  const Step steps[] = {
      {"Down from no selection starts at the top", {Qt::Key_Down}, "Room", nullptr},
      {"Down", {Qt::Key_Down}, "Lobby", nullptr},
      {"Down into the channel", {Qt::Key_Down}, "Echo", nullptr},
      {"Down", {Qt::Key_Down}, "me", nullptr},
      {"Down", {Qt::Key_Down}, "Music", nullptr},
      {"Down at the end stays", {Qt::Key_Down}, "Music", nullptr},
      {"Up", {Qt::Key_Up}, "me", nullptr},
      {"Up", {Qt::Key_Up}, "Echo", nullptr},
      {"Enter is a double-click", {Qt::Key_Return}, "Echo", "OnTreeDoubleTapped(Echo)"},
      {"keypad Enter too", {Qt::Key_Enter, Qt::KeypadModifier}, "Echo", "OnTreeDoubleTapped(Echo)"},
      {"Up", {Qt::Key_Up}, "Lobby", nullptr},
      {"Left collapses", {Qt::Key_Left}, "Lobby", nullptr},
      {"Down skips the folded rows", {Qt::Key_Down}, "Music", nullptr},
      {"Up", {Qt::Key_Up}, "Lobby", nullptr},
      {"Right expands", {Qt::Key_Right}, "Lobby", nullptr},
      {"Down goes in again", {Qt::Key_Down}, "Echo", nullptr},
      {"Up to the channel", {Qt::Key_Up}, "Lobby", nullptr},
      {"Enter on a channel joins it", {Qt::Key_Return}, "Lobby", "OnTreeDoubleTapped(Lobby)"},
  };
  // Empties the record of calls made while connecting, so the first step is judged only by its own
  // key.
  actions_.Take();
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    Key(step.press);
    // Folding and unfolding change the row layout, and the next key should meet the settled tree.
    ASSERT_TRUE(QQuickTest::qWaitForPolish(&Window()));
    EXPECT_EQ(Selected(), QString::fromLatin1(step.selected));
    // A step without a call expects an empty list, so an arrow key that also triggered an action
    // would fail here.
    EXPECT_EQ(actions_.Take(), step.call ? QStringList{QString::fromLatin1(step.call)} : QStringList{});
    EXPECT_EQ(Where(), QStringLiteral("ServerTree"));
    // The fold state is checked by comparing the step's text, so this string and the one in the
    // table must stay the same for the check to run. The same holds for "Right expands" below.
    if (QByteArrayView(step.what) == "Left collapses") {
      EXPECT_FALSE(Node("Lobby")->IsExpanded());
    }
    if (QByteArrayView(step.what) == "Right expands") {
      EXPECT_TRUE(Node("Lobby")->IsExpanded());
    }
  }
}

TEST_F(MainWindowKeyboardTest, MenuKeyAndShiftF10OpenTheRowsMenuAtTheRow) {
  for (const Press opener : {Press{Qt::Key_Menu}, Press{Qt::Key_F10, Qt::ShiftModifier}}) {
    SCOPED_TRACE(opener.key == Qt::Key_Menu ? "Menu key" : "Shift+F10");
    Named("ServerTree")->forceActiveFocus(Qt::TabFocusReason);
    // The selection is set through the view model, so the menu has to find its row from the
    // selected node and not from a pointer position.
    vm_->SetSelectedNode(Node("Echo"));
    QQuickItem* row = WaitForRowOf(Node("Echo"));
    ASSERT_TRUE(row);
    Key(opener);
    ASSERT_TRUE(WaitFor([this] { return MenuOpen(); }));
    // At the row: its top just under the row, within the tree.
    const QPointF rowBottom = row->mapToScene(QPointF(0, row->height()));
    EXPECT_NEAR(TreeMenu()->property("y").toReal(), rowBottom.y(), 2.0);
    // The keyboard is in the menu, on its first item.
    EXPECT_EQ(TreeMenu()->property("currentIndex").toInt(), 0);
    // The first item being "Join channel" also fixes the starting point for the last part of this
    // test, where one Down moves on to the second item.
    EXPECT_EQ(Window().activeFocusItem()->property("text").toString(), QStringLiteral("Join channel"));
    Key({Qt::Key_Escape});
    ASSERT_TRUE(WaitFor([this] { return !MenuOpen(); }));
    EXPECT_EQ(Where(), QStringLiteral("ServerTree")) << "Escape gives the keyboard back to the tree";
  }
  // An item chosen with the keys acts on the row.
  actions_.Take();
  // The loop left Echo selected and the tree focused, so the menu opens for Echo again. Down goes
  // from item 0 to item 1, and Return must close the menu and act on Echo.
  Key({Qt::Key_Menu});
  ASSERT_TRUE(WaitFor([this] { return MenuOpen(); }));
  Key({Qt::Key_Down});
  Key({Qt::Key_Return});
  ASSERT_TRUE(WaitFor([this] { return !MenuOpen(); }));
  EXPECT_EQ(actions_.Take(), QStringList{"OnOpenPrivateChat(Echo)"});
}

TEST_F(MainWindowKeyboardTest, F6WalksThePanesRoundBothWays) {
  Named("ConnectButton")->forceActiveFocus(Qt::TabFocusReason);
  QStringList forward;
  for (int i = 0; i < 5; ++i) {
    Key({Qt::Key_F6});
    forward << Where();
  }
  // There are four panes, so the fifth press shows the wrap back to the tree. ConnectButton, where
  // the walk began, belongs to no pane and does not come up again.
  EXPECT_EQ(forward, QStringList({"ServerTree", "InfoPanel", "tab Lobby", "ChatInput", "ServerTree"}));
  QStringList backward;
  for (int i = 0; i < 4; ++i) {
    Key({Qt::Key_F6, Qt::ShiftModifier});
    backward << Where();
  }
  // This walk starts on the tree, where the forward one ended, so its very first press already
  // tests the wrap in the other direction.
  EXPECT_EQ(backward, QStringList({"ChatInput", "tab Lobby", "InfoPanel", "ServerTree"}));
}

TEST_F(MainWindowKeyboardTest, TabsSwitchByArrowsOnTheStripAndByControlKeysFromAnywhere) {
  auto* echo = qobject_cast<Models::ClientNode*>(Node("Echo"));
  ASSERT_TRUE(echo);
  // Asking for the user's tab puts a third one on the strip, so the order is Room, Lobby, Echo.
  // The "of 3" in the announcements below counts on it.
  ASSERT_TRUE(vm_->TabForUser(*echo));
  vm_->SetActiveTab(vm_->Tabs().At(1).get());
  const auto shown = [this] { return vm_->ActiveTab() ? vm_->ActiveTab()->Title() : QStringLiteral("none"); };
  ASSERT_EQ(shown(), QStringLiteral("Lobby"));

  struct Step {
    const char* what;
    Press press;
    const char* tab;
    const char* focus;
  };
  // From the chat box the keyboard stays there, and the reader is told the
  // tab it now writes to; on the strip the keyboard follows.
  struct BoxStep {
    const char* what;
    Press press;
    const char* tab;
    const char* heard;
  };
  Named("ChatInput")->forceActiveFocus(Qt::TabFocusReason);
  // What the window's announcer said last.
  const auto lastHeard = [this] { return Named("ChatAnnouncement")->property("text").toString(); };
  // Starting from Lobby, the steps go to Echo, wrap to Room, wrap back to Echo, then to Lobby and
  // Echo again. The last visit expects no unread count, which shows that viewing Echo in the third
  // step cleared its two lines.
  const BoxStep fromBox[] = {
      {"Ctrl+Tab", {Qt::Key_Tab, Qt::ControlModifier}, "Echo", "Echo, tab, 3 of 3"},
      {"Ctrl+Tab wraps", {Qt::Key_Tab, Qt::ControlModifier}, "Room", "Room, tab, 1 of 3"},
      {"Ctrl+Shift+Tab wraps back to unread lines", {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier},
       "Echo", "Echo, tab, 3 of 3, 2 unread lines"},
      {"Ctrl+PgUp", {Qt::Key_PageUp, Qt::ControlModifier}, "Lobby", "Lobby, tab, 2 of 3"},
      {"Ctrl+PgDown", {Qt::Key_PageDown, Qt::ControlModifier}, "Echo", "Echo, tab, 3 of 3"},
  };
  for (const BoxStep& step : fromBox) {
    SCOPED_TRACE(step.what);
    // Only the second step ends on Room, so this runs once, just before the third step returns to
    // Echo. Two lines, each counted once, give the "2 unread lines" expected there.
    if (shown() == QLatin1String("Room")) {
      // Lines in Echo's tab while another is shown.
      for (const char* line : {"one", "two"}) {
        vm_->TabForUser(*echo)->AddSystem(QString::fromLatin1(line));
        vm_->TabForUser(*echo)->CountUnread();
      }
    }
    Key(step.press);
    EXPECT_EQ(shown(), QString::fromLatin1(step.tab));
    EXPECT_EQ(Where(), QStringLiteral("ChatInput"));
    EXPECT_EQ(lastHeard(), QString::fromLatin1(step.heard));
    // The box's accessible name has to follow the shown tab too, because focus never leaves the
    // box and a screen reader would otherwise have no lasting sign of where a message goes.
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(Named("ChatInput"));
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(QAccessible::Name), QStringLiteral("Message to ") + QString::fromLatin1(step.tab));
  }
  const QString heardFromBox = lastHeard();
  // Two stops back from the box: the chat lines first, then the strip, which is entered at the
  // shown tab Echo and not at its first tab.
  Key({Qt::Key_Backtab, Qt::ShiftModifier});
  ASSERT_EQ(Where(), QStringLiteral("ChatLines")) << "the chat lines are a stop of their own, read by keys";
  Key({Qt::Key_Backtab, Qt::ShiftModifier});
  ASSERT_EQ(Where(), QStringLiteral("tab Echo")) << "the strip is one stop: the shown tab";
  const Step onStrip[] = {
      {"Left", {Qt::Key_Left}, "Lobby", "tab Lobby"},
      {"Left", {Qt::Key_Left}, "Room", "tab Room"},
      {"Left wraps", {Qt::Key_Left}, "Echo", "tab Echo"},
      {"Right wraps", {Qt::Key_Right}, "Room", "tab Room"},
      {"Ctrl+Tab on the strip", {Qt::Key_Tab, Qt::ControlModifier}, "Lobby", "tab Lobby"},
  };
  for (const Step& step : onStrip) {
    SCOPED_TRACE(step.what);
    Key(step.press);
    EXPECT_EQ(shown(), QString::fromLatin1(step.tab));
    EXPECT_EQ(Where(), QString::fromLatin1(step.focus));
  }
  // Focus itself moves from tab to tab on the strip, so a screen reader already speaks each one.
  // The announcer must keep its old text even for the Ctrl+Tab step, or the tab would be spoken
  // twice.
  EXPECT_EQ(lastHeard(), heardFromBox) << "on the strip the reader follows the keyboard";
}

// The keyboard as a desktop's menu bar takes it: Alt with a menu's letter
// opens that menu on its first item, the arrows walk the items and the
// menus, and a letter picks an item of the open menu.
TEST_F(MainWindowKeyboardTest, TheMenuBarOpensWalksAndPicksFromTheKeyboard) {
  // Alt is pressed and released round the letter as a real keyboard does:
  // the menu must stay open after the release.
  const auto alt = [this](Qt::Key letter) {
    QTest::keyPress(&Window(), Qt::Key_Alt, Qt::NoModifier);
    QTest::keyClick(&Window(), letter, Qt::AltModifier);
    QTest::keyRelease(&Window(), Qt::Key_Alt, Qt::AltModifier);
  };
  // A menu item by its header, anything else as Where() names it.
  const auto focus = [this] {
    // Item texts keep their ampersand, which marks the letter that picks the item: "E&xit" is
    // picked with X. The expected strings in the table therefore contain it as well.
    QQuickItem* item = Window().activeFocusItem();
    if (item != nullptr && QByteArray(item->metaObject()->className()).startsWith("QvMenuItem")) {
      return QStringLiteral("item ") + item->property("text").toString();
    }
    return Where();
  };
  struct Step {
    const char* what;
    Qt::Key altLetter;  // Alt with this letter, or Qt::Key_unknown
    Press press;        // otherwise this key
    const char* focus;
    const char* call;
  };
  // Marks a step that sends its plain key press; any other value in that field sends Alt with the
  // letter and ignores the press.
  constexpr Qt::Key none = Qt::Key_unknown;
  const Step steps[] = {
      {"Alt+C opens Connections on its first item", Qt::Key_C, {}, "item &Connect...", nullptr},
      {"Down", none, {Qt::Key_Down}, "item &Disconnect", nullptr},
      {"Down steps over the separator", none, {Qt::Key_Down}, "item E&xit", nullptr},
      {"Up", none, {Qt::Key_Up}, "item &Disconnect", nullptr},
      {"Right opens the next menu", none, {Qt::Key_Right}, "item &Add current server...", nullptr},
      {"Right again", none, {Qt::Key_Right}, "item Sign &in with Steam", nullptr},
      {"Left goes back", none, {Qt::Key_Left}, "item &Add current server...", nullptr},
      {"Escape gives the keyboard back", none, {Qt::Key_Escape}, "ServerTree", nullptr},
      {"Alt+C again", Qt::Key_C, {}, "item &Connect...", nullptr},
      {"its letter picks Exit", none, {Qt::Key_X}, "ServerTree", "OnExit"},
      {"Alt+T opens Tools and it stays open", Qt::Key_T, {}, "item &Options...", nullptr},
      {"Down", none, {Qt::Key_Down}, "item Check for &updates", nullptr},
      {"Enter picks", none, {Qt::Key_Return}, "ServerTree", "OnCheckUpdates"},
      {"Alt+T", Qt::Key_T, {}, "item &Options...", nullptr},
      {"Space picks", none, {Qt::Key_Space}, "ServerTree", "OnOptions"},
      {"Alt+H", Qt::Key_H, {}, "item &About Quorvelle", nullptr},
      {"Right from the last menu wraps to the first", none, {Qt::Key_Right}, "item &Connect...", nullptr},
      {"Escape", none, {Qt::Key_Escape}, "ServerTree", nullptr},
  };
  // Gives the menus a known place to return the keyboard to, which is why each step that closes a
  // menu expects ServerTree.
  Named("ServerTree")->forceActiveFocus(Qt::TabFocusReason);
  actions_.Take();
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.altLetter != none) {
      alt(step.altLetter);
    } else {
      Key(step.press);
    }
    // Opening and closing menus runs through queued events and transitions.
    const QString wanted = QString::fromLatin1(step.focus);
    // The result is dropped on purpose of the next check: if the wait runs out, the comparison
    // below prints both the wanted and the actual focus.
    WaitFor([&] { return focus() == wanted; });
    EXPECT_EQ(focus(), wanted);
    EXPECT_EQ(actions_.Take(), step.call ? QStringList{QString::fromLatin1(step.call)} : QStringList{});
  }
}

TEST_F(MainWindowKeyboardTest, EscapeFromAMenuGivesTheKeyboardBackWithItsRing) {
  QQuickItem* connect = Named("ConnectButton");
  // The focus reason matters here. A control's visualFocus is true only when focus came by a
  // keyboard reason such as Tab, so plain focus would give no ring to restore.
  connect->forceActiveFocus(Qt::TabFocusReason);
  QTest::keyPress(&Window(), Qt::Key_Alt, Qt::NoModifier);
  QTest::keyClick(&Window(), Qt::Key_H, Qt::AltModifier);
  QTest::keyRelease(&Window(), Qt::Key_Alt, Qt::AltModifier);
  ASSERT_TRUE(WaitFor([this] {
    QQuickItem* item = Window().activeFocusItem();
    return item != nullptr && item->property("text").toString() == QLatin1String("&About Quorvelle");
  })) << Where().toStdString();
  Key({Qt::Key_Escape});
  ASSERT_TRUE(WaitFor([&] { return Window().activeFocusItem() == connect; })) << Where().toStdString();
  // Having focus again is not enough: it must have come back with a reason that counts as keyboard
  // use, or the ring would be gone.
  EXPECT_TRUE(connect->property("visualFocus").toBool());
}

TEST_F(MainWindowKeyboardTest, TheRowAndTheTabTheKeyboardIsOnAreOutlinedInBothThemesButNotAfterAClick) {
  for (const char* theme : {"Dark", "Light"}) {
    SCOPED_TRACE(theme);
    Themes::Theme::Instance().ApplyTheme(QString::fromLatin1(theme));
    // A row: its outline (just inside its frame's top edge) against the
    // panel above it and the selection fill inside.
    Named("ServerTree")->forceActiveFocus(Qt::TabFocusReason);
    // Clearing the selection makes both theme rounds alike: the first Down selects Room at the top
    // and the second selects Lobby.
    vm_->SetSelectedNode(nullptr);
    Key({Qt::Key_Down});
    Key({Qt::Key_Down});
    QQuickItem* row = WaitForRowOf(Node("Lobby"));
    ASSERT_TRUE(row);
    ASSERT_TRUE(QQuickTest::qWaitForPolish(&Window()));
    const qreal middle = row->width() / 2;
    // Sampled anew at each call, so the same point can be read before and after the click. The
    // fill and panel colours are read once, while the row is selected by keys, and serve for both
    // comparisons.
    const auto outline = [&] { return Testing::PixelOf(Window(), *row, QPointF(middle, 1.5)); };
    const QColor fill = Testing::PixelOf(Window(), *row, QPointF(middle, row->height() / 2 + 6));
    const QColor panel = Testing::PixelOf(Window(), *row, QPointF(middle, 0.2));
    EXPECT_GE(Testing::ContrastRatio(outline(), fill), 3.0)
        << outline().name().toStdString() << " on " << fill.name().toStdString();
    EXPECT_GE(Testing::ContrastRatio(outline(), panel), 3.0)
        << outline().name().toStdString() << " by " << panel.name().toStdString();
    // A click on the row selects it and shows no outline.
    Click(row);
    ASSERT_TRUE(QQuickTest::qWaitForPolish(&Window()));
    // The row is still selected after the click, so without an outline this edge point should have
    // nearly the colour of the fill.
    EXPECT_LT(Testing::ContrastRatio(outline(), fill), 1.5)
        << "outlined after a click: " << outline().name().toStdString();

    // A tab clicked while the keyboard was elsewhere shows no outline; the
    // shown tab reached with Tab does.
    Named("ChatInput")->forceActiveFocus(Qt::TabFocusReason);
    QQuickItem* tab = nullptr;
    VisitItems(Named("ChatTabs"), [&](QQuickItem* item) {
      if (!tab && QByteArray(item->metaObject()->className()).startsWith("ChatTabButton") &&
          item->property("checked").toBool()) {
        tab = item;
      }
    });
    ASSERT_TRUE(tab);
    const auto tabEdge = [&] { return Testing::PixelOf(Window(), *tab, QPointF(tab->width() / 2, 1)); };
    const QColor tabFill = Testing::PixelOf(Window(), *tab, QPointF(tab->width() / 2, tab->height() / 2 + 5));
    const QColor strip = Testing::PixelOf(Window(), *tab, QPointF(tab->width() / 2, -1));
    Click(tab);
    ASSERT_TRUE(QQuickTest::qWaitForPolish(&Window()));
    EXPECT_LT(Testing::ContrastRatio(tabEdge(), tabFill), 1.5)
        << "outlined after a click: " << tabEdge().name().toStdString();
    // Focus goes back to the input first, so the tab is reached by real Backtab presses. Focusing
    // the tab from code would not test the path that should bring the outline.
    Named("ChatInput")->forceActiveFocus(Qt::TabFocusReason);
    Key({Qt::Key_Backtab, Qt::ShiftModifier});  // onto the chat lines
    Key({Qt::Key_Backtab, Qt::ShiftModifier});
    ASSERT_EQ(Window().activeFocusItem(), tab);
    ASSERT_TRUE(QQuickTest::qWaitForPolish(&Window()));
    EXPECT_GE(Testing::ContrastRatio(tabEdge(), tabFill), 3.0)
        << tabEdge().name().toStdString() << " on " << tabFill.name().toStdString();
    EXPECT_GE(Testing::ContrastRatio(tabEdge(), strip), 3.0)
        << tabEdge().name().toStdString() << " by " << strip.name().toStdString();
  }
}

}  // namespace
}  // namespace Quorvelle::App::Views
