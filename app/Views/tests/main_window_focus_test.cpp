// Where the keyboard is when windows open and close: each window opens on
// its first field, a closed dialog gives the keyboard back to the control
// that opened it (or, when that is gone, to the chat box), and a private
// chat opened from the tree puts it in the chat box. Whatever takes the
// keyboard away from a control, it lands on a named control.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTest>
#include <functional>

#include "app/Views/tests/support/main_window_controller_fixture.h"

namespace Quorvelle::App::Views {
namespace {

using Interop::Testing::Fake;
using Testing::DialogAction;
using Testing::FindItem;
using Testing::MainWindowControllerFixture;
using Testing::WaitFor;

// Adds an active window and a room entered as admin, and reports focus by object name, so that a
// failed check says where the keyboard went.
class MainWindowFocusTest : public MainWindowControllerFixture {
 protected:
  void SetUp() override {
    window_->requestActivate();
    // An item has active focus only while its window is active, so the tests wait for that. A
    // fatal failure in SetUp() also keeps the test body from running.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
    EnterRoom(true);
  }

  QString FocusIn(QQuickWindow& window) {
    // An item without an object name gives an empty string, which matches none of the expected
    // names, so focus on some unnamed inner item fails too.
    QQuickItem* item = window.activeFocusItem();
    return item ? item->objectName() : QStringLiteral("nothing");
  }
  // The main window once it has the keyboard again.
  QString MainFocusAfterClose() {
    // The result is not checked here: if the wait runs out, the name returned is wrong and the
    // caller's comparison fails.
    WaitFor([this] { return QGuiApplication::focusWindow() == window_ && window_->activeFocusItem() != nullptr; });
    return FocusIn(*window_);
  }
};

TEST_F(MainWindowFocusTest, ADialogGivesTheKeyboardBackToTheControlThatOpenedIt) {
  struct Case {
    const char* what;
    const char* opener;
    std::function<void()> open;
    DialogAction answer;
  };
  const Case cases[] = {
      {"a cancelled kick", "ServerTree", [this] { controller().OnKick(Select("bob")); }, DialogAction::Cancel},
      {"a cancelled ban", "ServerTree", [this] { controller().OnBan(Select("bob")); }, DialogAction::Cancel},
      {"a refused delete", "ServerTree", [this] { controller().OnDeleteChannel(Select("Vault")); },
       DialogAction::Cancel},
      {"About, closed", "ThemeButton", [this] { controller().OnAbout(); }, DialogAction::Ok},
      {"a kick sent", "ServerTree", [this] { controller().OnKick(Select("bob")); }, DialogAction::Ok},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The handlers are called directly and not by a click, so the opener has to be given the focus
    // by hand before the dialog opens.
    Named(c.opener)->forceActiveFocus(Qt::TabFocusReason);
    c.open();
    QQuickWindow* dialog = WaitForDialog();
    ASSERT_TRUE(dialog);
    // Only the action matters here. Title and prompt are left empty, and nullopt types nothing
    // into a field.
    Answer(dialog, {"", "", nullptr, false, c.answer, std::nullopt});
    EXPECT_EQ(MainFocusAfterClose(), QString::fromLatin1(c.opener));
  }
}

TEST_F(MainWindowFocusTest, WithItsOpenerGoneTheKeyboardGoesToTheChatBox) {
  // Nothing in the window had the keyboard (a menu's item that closed).
  for (QQuickItem* item = Named("ConnectButton"); item != window_->contentItem(); item = item->parentItem()) {
    // Each focus scope remembers its own focused item, so the flag is cleared on the button and on
    // its parents up to the content item. Clearing the button alone could let a scope further up
    // keep its focus.
    item->setFocus(false);
  }
  window_->contentItem()->forceActiveFocus();
  controller().OnAbout();
  QQuickWindow* dialog = WaitForDialog();
  ASSERT_TRUE(dialog);
  // The content item is no control to go back to, so closing has to fall back to the chat box.
  Answer(dialog, {"", "", nullptr, false, DialogAction::Ok, std::nullopt});
  EXPECT_EQ(MainFocusAfterClose(), QStringLiteral("ChatInput"));
}

TEST_F(MainWindowFocusTest, ConnectAndOptionsOpenOnTheirFirstFieldAndGiveTheKeyboardBack) {
  struct Case {
    const char* what;
    std::function<void()> open;
    const char* first;
  };
  const Case cases[] = {
      {"Connect", [this] { controller().OnConnect(); }, "AddressBox"},
      {"Options", [this] { controller().OnOptions(); }, "InputDeviceBox"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Named("ConnectButton")->forceActiveFocus(Qt::TabFocusReason);
    c.open();
    QQuickWindow* window = WaitForDialog();
    ASSERT_TRUE(window);
    // Waits, because the window may set its focus some time after it opens.
    EXPECT_TRUE(WaitFor([&] { return FocusIn(*window) == QLatin1String(c.first); })) << FocusIn(*window).toStdString();
    // Escape may delete the window. A QPointer turns null then, where a plain pointer could no
    // longer be used.
    QPointer<QQuickWindow> watched(window);
    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_TRUE(WaitFor([&] { return watched.isNull() || !watched->isVisible(); }));
    EXPECT_EQ(MainFocusAfterClose(), QStringLiteral("ConnectButton"));
  }
}

TEST_F(MainWindowFocusTest, WhenWhatHadTheKeyboardGoesItLandsOnANamedControl) {
  struct Case {
    const char* what;
    std::function<void()> act;
    const char* control;
    const char* current;  // the tree's row then, if any
  };
  // The rows run in this order on one room: the first takes bob away, the second Vault, and the
  // last ends the connection the others need.
  const Case cases[] = {
      {"the focused person kicked",
       [this] {
         Named("ServerTree")->forceActiveFocus(Qt::TabFocusReason);
         Select("bob");
         Event(QStringLiteral("userleft clid=7 msg=kicked"));
       },
       "ServerTree", "Lobby"},
      {"the focused channel deleted",
       [this] {
         Named("ServerTree")->forceActiveFocus(Qt::TabFocusReason);
         Select("Vault");
         Event(QStringLiteral("channellist cid=1 name=Lobby"));
       },
       "ServerTree", "Room"},
      {"Disconnect pressed on the toolbar",
       [this] {
         Fake().state = 2;
         Named("DisconnectButton")->forceActiveFocus(Qt::TabFocusReason);
         // Space presses the focused button, so Disconnect has the keyboard at the moment the
         // connection ends.
         QTest::keyClick(window_, Qt::Key_Space);
         // As the native half reports it.
         Event(QStringLiteral("notifyconnectstatus status=0"));
       },
       "ConnectButton", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.act();
    EXPECT_TRUE(WaitFor([&] { return FocusIn(*window_) == QLatin1String(c.control); }))
        << "keyboard on " << FocusIn(*window_).toStdString();
    // After the disconnect there is no tree row to compare.
    if (c.current == nullptr) continue;
    EXPECT_TRUE(WaitFor([&] { return viewModel().SelectedNode() != nullptr; }));
    // A failed EXPECT does not stop the test, so the node may still be null here; "none" then
    // shows up in the message.
    EXPECT_EQ(viewModel().SelectedNode() ? viewModel().SelectedNode()->DisplayName() : QStringLiteral("none"),
              QString::fromLatin1(c.current));
  }
}

TEST_F(MainWindowFocusTest, FocusTheProgramGivesAfterAKeyShowsItsRingAndAfterAClickNot) {
  struct Case {
    const char* what;
    std::function<QQuickItem*()> act;  // gives the control that has the keyboard then
    bool ring;
  };
  // Both ways of closing start from the same keyboard focus on the same button, so a difference in
  // the ring comes from how the dialog was closed.
  const auto closeAbout = [this](bool byKey) {
    Named("ConnectButton")->forceActiveFocus(Qt::TabFocusReason);
    controller().OnAbout();
    QQuickWindow* dialog = WaitForDialog();
    // The cast gives both returns one type, which a lambda without a stated return type needs.
    if (dialog == nullptr) return static_cast<QQuickItem*>(nullptr);
    if (byKey) {
      QTest::keyClick(dialog, Qt::Key_Escape);
    } else {
      Testing::ClickAt(*dialog, *FindItem(*dialog, QStringLiteral("CloseButton")));
    }
    MainFocusAfterClose();
    return window_->activeFocusItem();
  };
  const Case cases[] = {
      {"About closed with Escape", [&] { return closeAbout(true); }, true},
      {"About closed with a click", [&] { return closeAbout(false); }, false},
      {"Options opened after a key",
       [this] {
         // Shift alone types nothing and presses no button, yet makes a key the last input before
         // the window opens.
         QTest::keyClick(window_, Qt::Key_Shift);
         controller().OnOptions();
         QQuickWindow* options = WaitForDialog();
         QQuickItem* first = nullptr;
         // The assignment inside the condition keeps the item found, so the lambda returns the
         // very one that ended the wait.
         if (options) WaitFor([&] { return (first = options->activeFocusItem()) != nullptr; });
         return first;
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QQuickItem* focused = c.act();
    ASSERT_TRUE(focused);
    EXPECT_EQ(focused->property("visualFocus").toBool(), c.ring) << focused->objectName().toStdString();
    // Options is still open, because its focused item had to be looked at. About is closed by then
    // and its rows return an item of the main window.
    if (focused->window() != window_) QTest::keyClick(focused->window(), Qt::Key_Escape);
  }
}

TEST_F(MainWindowFocusTest, APrivateChatOpenedFromTheTreePutsTheKeyboardInTheChatBox) {
  Named("ServerTree")->forceActiveFocus(Qt::TabFocusReason);
  controller().OnTreeDoubleTapped(Select("bob"));
  EXPECT_EQ(viewModel().ActiveTab()->Title(), QStringLiteral("bob"));
  // Checked without waiting: the keyboard must be in the chat box when the handler returns.
  EXPECT_EQ(FocusIn(*window_), QStringLiteral("ChatInput"));
  // Joining a channel the same way leaves the keyboard in the tree.
  Named("ServerTree")->forceActiveFocus(Qt::TabFocusReason);
  controller().OnTreeDoubleTapped(Select("Lobby"));
  EXPECT_EQ(FocusIn(*window_), QStringLiteral("ServerTree"));
}

}  // namespace
}  // namespace Quorvelle::App::Views
