// Every action the layout raises reaches the controller's handler of that
// name, and the context menu acts on the row under the pointer.
#include <gtest/gtest.h>

#include <QHash>
#include <cctype>
#include <cstring>

#include "app/Views/tests/support/main_window_fixture.h"

namespace Quorvelle::App::Views {
namespace {

using Testing::MainWindowTest;
using Testing::TypeText;
using Testing::WaitFor;

// Drives the main window with synthetic clicks and keys and compares what the fixture's actions_
// recorder collected with the expected call strings. Each test finds an item by name or text, acts
// on it, then reads the record through Take(), often after waiting for a call to arrive. The loops
// rely on Take() leaving the record empty, because the next pass takes a non-empty record as its
// own result. Comparing whole lists means that a second, unexpected call fails a test just as a
// missing one does.
class MainWindowRoutesTest : public MainWindowTest {
 protected:
  // Connected as an admin, so every item and button is enabled.
  void SetUp() override {
    Open();
    h_.Connected();
    h_.Handle({"welcome server=Room admin=1"});
  }
};

struct MenuRoute {
  const char* menu;
  const char* item;
  const char* handler;
};
// Shared by the click test and the access key test. Every menu and item here needs an "&" before
// an ASCII letter, because AccessKeyOf derives the key to press from it.
constexpr MenuRoute kMenuRoutes[] = {
    {"&Connections", "&Connect...", "OnConnect"},
    {"&Connections", "&Disconnect", "OnDisconnect"},
    {"&Connections", "E&xit", "OnExit"},
    {"&Bookmarks", "&Add current server...", "OnAddBookmark"},
    {"&Self", "Sign &in with Steam", "OnSignIn"},
    {"&Self", "Sign &out", "OnSignOut"},
    {"&Self", "Mute &microphone", "OnToggleMicrophone"},
    {"&Self", "Mute &speakers", "OnToggleSpeakers"},
    {"&Self", "Set &away", "OnToggleAway"},
    {"&Tools", "&Options...", "OnOptions"},
    {"&Tools", "Check for &updates", "OnCheckUpdates"},
    {"&Help", "&About Quorvelle", "OnAbout"},
};

// The letter after the header's "&".
Qt::Key AccessKeyOf(const char* header) {
  // strchr gives null for a text without "&", and the next line reads through the result, so
  // callers must pass a marked header.
  const char* mark = std::strchr(header, '&');
  // Qt's letter keys are consecutive from Key_A, so the distance from 'a' selects the key: "E&xit"
  // gives 'x' - 'a' = 23, which is Key_X. The unsigned char cast keeps the argument within the
  // range tolower accepts.
  return static_cast<Qt::Key>(Qt::Key_A + (std::tolower(static_cast<unsigned char>(mark[1])) - 'a'));
}

TEST_F(MainWindowRoutesTest, MenuBarItemsCallTheirHandlers) {
  for (const MenuRoute& route : kMenuRoutes) {
    SCOPED_TRACE(route.item);
    ChooseFromMenu(QString::fromUtf8(route.menu), QString::fromUtf8(route.item));
    // A failed wait ends the whole test, while a wrong handler below is reported and the loop goes
    // on to the next route.
    ASSERT_TRUE(WaitFor([this] { return !actions_.calls.isEmpty(); }));
    EXPECT_EQ(actions_.Take(), QStringList{QString::fromUtf8(route.handler)});
  }
}

// Alt with the menu's letter opens it; then the item's letter alone picks the
// item, as in every desktop menu.
TEST_F(MainWindowRoutesTest, MenuAccessKeysOpenTheMenuAndPickTheItem) {
  // A keyboard user's pointer rests away from the menu bar (over a header it
  // would keep that menu current).
  QTest::mouseMove(&Window(), QPoint(Window().width() / 2, Window().height() - 4));
  for (const MenuRoute& route : kMenuRoutes) {
    SCOPED_TRACE(route.item);
    QTest::keyClick(&Window(), AccessKeyOf(route.menu), Qt::AltModifier);
    QQuickItem* entry = nullptr;
    // The item must exist and be almost opaque before its letter is pressed, so the key goes to a
    // menu that has finished fading in. The lambda looks the item up afresh on each try.
    ASSERT_TRUE(WaitFor([&] {
      return (entry = WithText(QString::fromUtf8(route.item))) != nullptr && entry->property("opacity").toReal() > 0.99;
    }));
    QTest::keyClick(&Window(), AccessKeyOf(route.item));
    ASSERT_TRUE(WaitFor([this] { return !actions_.calls.isEmpty(); }));
    EXPECT_EQ(actions_.Take(), QStringList{QString::fromUtf8(route.handler)});
    // Neighbouring routes often share a menu, so without this wait the next pass could find its
    // item in the menu still closing and press the letter too early.
    EXPECT_TRUE(WaitFor([&] { return WithText(QString::fromUtf8(route.item)) == nullptr; })) << "the menu stays open";
  }
}

TEST_F(MainWindowRoutesTest, ToolbarButtonsCallTheirHandlers) {
  struct Route {
    const char* button;
    const char* handler;
  };
  const Route routes[] = {
      {"ConnectButton", "OnConnect"},
      {"DisconnectButton", "OnDisconnect"},
      {"CreateChannelButton", "OnCreateChannel"},
      {"ThemeButton", "OnToggleTheme"},
      {"SignInButton", "OnSignIn"},
      {"SendButton", "OnSendChat"},
  };
  for (const Route& route : routes) {
    SCOPED_TRACE(route.button);
    Click(Named(route.button));
    // There is no wait here, unlike after a menu choice: the handler has to be called by the time
    // Click returns.
    EXPECT_EQ(actions_.Take(), QStringList{QString::fromUtf8(route.handler)});
  }
}

// A click on one of these toggles leaves the record empty, whereas menu items such as "Mute
// &microphone" do record a call to their handler.
TEST_F(MainWindowRoutesTest, TheTogglesCallNoHandler) {
  for (const char* toggle : {"MicrophoneToggle", "SpeakersToggle", "AwayToggle"}) {
    Click(Named(toggle));
    EXPECT_TRUE(actions_.Take().isEmpty()) << toggle;
  }
}

TEST_F(MainWindowRoutesTest, ContextMenuItemsActOnTheRowUnderThePointer) {
  struct Route {
    const char* item;
    const char* handler;
    bool onChannel;  // right-clicked on Lobby's row rather than Echo's
  };
  const Route routes[] = {
      {"Join channel", "OnJoinChannel", false},
      {"Open private chat", "OnOpenPrivateChat", false},
      {"Mute this person for me", "OnMuteClient", false},
      {"Kick", "OnKick", false},
      {"Ban...", "OnBan", false},
      {"Create channel...", "OnCreateChannel", false},
      {"Rename channel...", "OnRenameChannel", false},
      {"Delete channel", "OnDeleteChannel", true},
  };
  const auto echo = h_.ClientById(2);
  const auto lobby = h_.ChannelById(10);
  for (const Route& route : routes) {
    SCOPED_TRACE(route.item);
    // The two pointers have different types, so one arm is cast to the common base TreeNode to
    // give the conditional a single type.
    Models::TreeNode* clicked = route.onChannel ? static_cast<Models::TreeNode*>(lobby.get()) : echo.get();
    // Another row is selected; the right-click moves the selection first.
    vm_->SetSelectedNode(route.onChannel ? static_cast<Models::TreeNode*>(echo.get()) : lobby.get());
    QQuickItem* row = WaitForRowOf(clicked);
    ASSERT_TRUE(row);
    Click(row, Qt::RightButton);
    // The selection must already be the clicked node while the menu is opening, before an item is
    // chosen.
    EXPECT_EQ(vm_->SelectedNode(), clicked);
    QQuickItem* entry = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (entry = WithText(QString::fromUtf8(route.item))) != nullptr; }));
    ASSERT_TRUE(WaitFor([&] { return entry->property("opacity").toReal() > 0.99; }));
    Click(entry);
    ASSERT_TRUE(WaitFor([this] { return !actions_.calls.isEmpty(); }));
    // OnCreateChannel is recorded without a node, and the other handlers with the clicked node's
    // name in brackets. "Kick" on Echo expects "OnKick(Echo)", and "Delete channel" on Lobby
    // expects "OnDeleteChannel(Lobby)".
    const QString expected =
        QString::fromUtf8(route.handler) == u"OnCreateChannel"
            ? QStringLiteral("OnCreateChannel")
            : QString::fromUtf8(route.handler) + QStringLiteral("(%1)").arg(clicked->DisplayName());
    EXPECT_EQ(actions_.Take(), QStringList{expected});
  }
}

TEST_F(MainWindowRoutesTest, ARightClickBesideTheRowsOpensTheMenuOnTheSelection) {
  struct Case {
    const char* selected;  // a node's name, or empty for none
    const char* item;
    const char* call;
  };
  const Case cases[] = {
      {"Echo", "Kick", "OnKick(Echo)"},
      {"Lobby", "Rename channel...", "OnRenameChannel(Lobby)"},
      {"Lobby", "Create channel...", "OnCreateChannel"},
      {"", "Join channel", "OnJoinChannel(none)"},
  };
  const QHash<QString, Models::TreeNode*> nodes = {{"Echo", h_.ClientById(2).get()},
                                                   {"Lobby", h_.ChannelById(10).get()}};
  QQuickItem* tree = Named("ServerTree");
  // The rows have to be laid out before the first click, which counts on the space below them
  // being empty.
  ASSERT_TRUE(WaitForRowOf(h_.ChannelById(11).get()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    // value() returns a null pointer for a name the hash lacks, so the last case clears the
    // selection and expects "OnJoinChannel(none)".
    Models::TreeNode* node = nodes.value(QString::fromUtf8(c.selected));
    vm_->SetSelectedNode(node);
    // Well below the last of the five rows.
    Testing::ClickAt(Window(), *tree, Qt::RightButton, QPointF(tree->width() / 2, tree->height() - 8));
    QQuickItem* entry = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (entry = WithText(QString::fromUtf8(c.item))) != nullptr; }));
    ASSERT_TRUE(WaitFor([&] { return entry->property("opacity").toReal() > 0.99; }));
    // A click that hits no row must neither clear nor move the selection, since the chosen item
    // acts on it.
    EXPECT_EQ(vm_->SelectedNode(), node);
    Click(entry);
    ASSERT_TRUE(WaitFor([this] { return !actions_.calls.isEmpty(); }));
    EXPECT_EQ(actions_.Take(), QStringList{QString::fromUtf8(c.call)});
  }
}

TEST_F(MainWindowRoutesTest, ADoubleTapOnARowCallsTheTreeHandlerWithItsNode) {
  const auto lobby = h_.ChannelById(10);
  QQuickItem* row = WaitForRowOf(lobby.get());
  ASSERT_TRUE(row);
  // QTest expects window coordinates, so the point halfway along the row and 12 pixels below its
  // top is mapped to the scene first.
  QTest::mouseDClick(&Window(), Qt::LeftButton, Qt::NoModifier, row->mapToScene({row->width() / 2, 12}).toPoint());
  ASSERT_TRUE(WaitFor([this] { return actions_.calls.contains("OnTreeDoubleTapped(Lobby)"); }));
  // The wait above accepts the call among others; this also requires that the first tap of the
  // pair recorded nothing else.
  EXPECT_EQ(actions_.Take(), QStringList{"OnTreeDoubleTapped(Lobby)"});
}

TEST_F(MainWindowRoutesTest, ChatInputKeysGoToTheHandlerFirst) {
  QQuickItem* input = Named("ChatInput");
  Click(input);
  ASSERT_TRUE(WaitFor([input] { return input->hasActiveFocus(); }));
  actions_.handle_keys = true;
  // The record then holds Control at index 0 and Return at index 1. value(1) yields an empty
  // string if the second call is missing, so the check fails without reading past the end.
  QTest::keyClick(&Window(), Qt::Key_Return, Qt::ControlModifier);
  // The Control key's own press comes first.
  EXPECT_EQ(actions_.Take().value(1),
            QStringLiteral("OnChatKeyDown(%1,%2)").arg(int{Qt::Key_Return}).arg(int{Qt::ControlModifier}));
  // A key the handler leaves alone reaches the box.
  actions_.handle_keys = false;
  TypeText(Window(), QStringLiteral("a"));
  EXPECT_EQ(input->property("text").toString(), QStringLiteral("a"));
  // The handler is asked about the key even when it declines it, so one typed letter makes one
  // call.
  EXPECT_EQ(actions_.Take().size(), 1);
  // One it handles does not.
  actions_.handle_keys = true;
  TypeText(Window(), QStringLiteral("b"));
  EXPECT_EQ(input->property("text").toString(), QStringLiteral("a"));
}

TEST_F(MainWindowRoutesTest, BookmarksShowTheControllersLabelsAndOpenByPosition) {
  // Both labels hold characters a menu could interpret: "&" marks an access key and the tags could
  // be read as rich text. The items must be found under the literal labels.
  actions_.SetBookmarkLabels({QStringLiteral("R&D"), QStringLiteral("<b>home</b>")});
  ChooseFromMenu(QStringLiteral("&Bookmarks"), QStringLiteral("<b>home</b>"));
  ASSERT_TRUE(WaitFor([this] { return !actions_.calls.isEmpty(); }));
  // Positions count from zero, so the second label opens bookmark 1.
  EXPECT_EQ(actions_.Take(), QStringList{"OnOpenBookmark(1)"});
  // A new list replaces the old items.
  actions_.SetBookmarkLabels({QStringLiteral("only")});
  ChooseFromMenu(QStringLiteral("&Bookmarks"), QStringLiteral("only"));
  ASSERT_TRUE(WaitFor([this] { return !actions_.calls.isEmpty(); }));
  EXPECT_EQ(actions_.Take(), QStringList{"OnOpenBookmark(0)"});
  EXPECT_EQ(WithText(QStringLiteral("R&D")), nullptr);
}

}  // namespace
}  // namespace Quorvelle::App::Views
