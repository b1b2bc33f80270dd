// The connect window as a real window offscreen: what it shows at first,
// picking a saved server through the drop-down, addresses typed in and
// confirmed with Enter, the ways of closing without a result, the result's
// fields, the port's text in other locales, and saved-server labels that
// carry markup.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QGuiApplication>
#include <QLocale>
#include <QTcpServer>
#include <QTest>
#include <algorithm>
#include <functional>
#include <memory>

#include "app/Services/Settings/AppSettings.h"
#include "app/Services/Settings/OsUserName.h"
#include "app/Views/ConnectWindow.h"
#include "app/Views/tests/support/form_test_support.h"
#include "app/Views/tests/support/quick_test_support.h"

namespace Quorvelle::App::Views {
namespace {

using Services::AppSettings;
using Services::Bookmark;
using Testing::ClickAt;
using Testing::FindItem;
using Testing::ScopedDefaultLocale;
using Testing::WaitFor;

// Fills each field that a pick could copy into the form. The channel password is the same marker
// for all bookmarks, so a pick that wrongly carried it over would show up in the channel password
// box.
Bookmark Saved(const QString& label, const QString& host, quint16 port, const QString& nickname,
               const QString& password) {
  Bookmark bookmark;
  bookmark.Label = label;
  bookmark.Host = host;
  bookmark.Port = port;
  bookmark.Nickname = nickname;
  bookmark.ServerPassword = password;
  bookmark.ChannelPassword = QStringLiteral("saved-channel-secret");
  return bookmark;
}

// Each test edits settings_, calls Open(), drives the boxes by item name and then, after
// WaitClosed(), reads Result(). A test may open several windows in turn; each Open() replaces the
// one before.
class ConnectWindowTest : public Testing::QuickTest {
 protected:
  // The owner must be on screen first, since windows are placed over it. Port 0 and the empty
  // nickname are set on purpose: they make the form use its fallbacks, 9987 and the settings'
  // nickname, unless a test overrides them.
  ConnectWindowTest() {
    owner_.setGeometry(100, 80, 900, 640);
    owner_.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&owner_));
    settings_.Nickname = QStringLiteral("settings-nick");
    settings_.LastConnection.Host = QStringLiteral("last.example.org");
    settings_.LastConnection.Port = 0;
    settings_.LastConnection.Nickname = QString();
  }

  // Opens a window over the settings and waits until it has the focus, so
  // its keys (Enter, Escape) apply.
  QQuickWindow* Open() {
    // Must be cleared before the new window shows. Left true from an earlier round, it would let
    // WaitClosed() return at once and the test would read a window that is still open.
    closed_ = false;
    // The previous window is destroyed here, so pointers and references into it, its Result()
    // included, are good only until the next Open().
    window_ = std::make_unique<ConnectWindow>(engine_, settings_);
    window_->Show(&owner_, [this] { closed_ = true; });
    QQuickWindow* shown = window_->Window();
    EXPECT_TRUE(shown);
    // EXPECT does not end the function, so this return keeps the wait below from using a null
    // window. Callers assert on the returned pointer for the same reason.
    if (!shown) return nullptr;
    EXPECT_TRUE(WaitFor([shown] { return QGuiApplication::focusWindow() == shown; }));
    return shown;
  }

  QQuickItem& Item(const char* name) {
    QQuickItem* item = FindItem(*window_->Window(), QString::fromLatin1(name));
    EXPECT_TRUE(item) << name;
    static QQuickItem missing;
    return item ? *item : missing;
  }
  QString TextOf(const char* name) { return Item(name).property("text").toString(); }
  // Reads the text as drawn in the spin box, not its number, so digit grouping or other digits
  // would be noticed.
  QString PortText() { return TextOf("SpinText"); }
  QString BookmarkDisplay() { return TextOf("DisplayText"); }

  void Retype(const char* name, const QString& text) { Testing::Retype(*window_->Window(), Item(name), text); }
  void Click(const char* name) { Testing::ScrollAndClick(*window_->Window(), Item(name)); }
  std::vector<QQuickItem*> OpenBookmarkList() {
    return Testing::OpenEntries(*window_->Window(), Item("BookmarkBox"),
                                static_cast<size_t>(window_->Form().BookmarkTexts().size()));
  }
  // The index counts from 0 in the order of settings_.Bookmarks. The check afterwards proves that
  // the form took the pick, so callers can compare the boxes straight away.
  void PickBookmark(int index) {
    Testing::PickEntry(*window_->Window(), Item("BookmarkBox"),
                       static_cast<size_t>(window_->Form().BookmarkTexts().size()), index);
    EXPECT_EQ(window_->Form().SelectedBookmark(), index);
  }

  // Waits for the flag that the callback given to Show() sets. Assert on it before reading
  // Result().
  bool WaitClosed() {
    return WaitFor([this] { return closed_; });
  }

  // Declared first, so the override is in place before the settings and windows are built and is
  // lifted after they are gone.
  Services::OsUserName::ScopedOverride user_{QStringLiteral("osuser")};
  QQuickWindow owner_;
  AppSettings settings_;
  // Declared after owner_ and settings_, so it is destroyed before both; it was given each of
  // them.
  std::unique_ptr<ConnectWindow> window_;
  bool closed_ = false;
};

// Two rounds: the first has blank last values and no bookmarks, to show the fallbacks; the second
// has real values, which must win over them.
TEST_F(ConnectWindowTest, OpensWithTheLastConnectionOverItsOwner) {
  QQuickWindow* window = Open();
  ASSERT_TRUE(window);
  EXPECT_EQ(window->title(), QStringLiteral("Connect to server"));
  EXPECT_EQ(window->size(), QSize(460, 400));
  EXPECT_EQ(window->minimumSize(), QSize(460, 400)) << "it cannot be resized";
  EXPECT_EQ(window->maximumSize(), QSize(460, 400));
  EXPECT_EQ(window->transientParent(), &owner_);
  EXPECT_EQ(window->modality(), Qt::WindowModal);
  // Worked out: the owner's centre is (549, 399), and a 460 by 400 window at (320, 200) has the
  // same one. The two pixels of slack allow for rounding.
  EXPECT_LE((window->geometry().center() - owner_.geometry().center()).manhattanLength(), 2);

  EXPECT_EQ(TextOf("AddressBox"), QStringLiteral("last.example.org"));
  EXPECT_EQ(PortText(), QStringLiteral("9987")) << "a last port of 0 offers 9987";
  EXPECT_EQ(TextOf("NicknameBox"), QStringLiteral("settings-nick")) << "an empty last nickname falls back";
  EXPECT_EQ(TextOf("ServerPasswordBox"), QString());
  EXPECT_EQ(TextOf("ChannelPasswordBox"), QString());
  EXPECT_FALSE(Item("AddToBookmarksBox").property("checked").toBool());
  EXPECT_EQ(BookmarkDisplay(), QStringLiteral("No bookmarks yet"));
  EXPECT_EQ(Item("AddressBox").property("placeholderText").toString(), QStringLiteral("hostname or address"));
  window->close();
  ASSERT_TRUE(WaitClosed());

  // Changed between windows, because the next Open() builds a new one over these settings.
  settings_.LastConnection.Port = 4000;
  settings_.LastConnection.Nickname = QStringLiteral("last-nick");
  settings_.Bookmarks = {Saved(QStringLiteral("Home"), QStringLiteral("h"), 1, QStringLiteral("n"), QString())};
  ASSERT_TRUE(Open());
  EXPECT_EQ(PortText(), QStringLiteral("4000"));
  EXPECT_EQ(TextOf("NicknameBox"), QStringLiteral("last-nick"));
  EXPECT_EQ(BookmarkDisplay(), QStringLiteral("Pick a bookmark"));
}

TEST_F(ConnectWindowTest, ConnectAndCancelShowWithoutScrolling) {
  settings_.Bookmarks = {Saved(QStringLiteral("Home"), QStringLiteral("h"), 1, QStringLiteral("n"), QString())};
  QQuickWindow* window = Open();
  ASSERT_TRUE(window);
  // The size is pinned first, since whether the buttons stay in sight depends on the height of the
  // window.
  EXPECT_EQ(window->size(), QSize(460, 400));
  Testing::ExpectButtonsInSightWhileTheFormScrolls(*window, Item("AddressBox"));
}

// The window opens with the keyboard in the address box and the form at its
// top: placing that first focus once scrolled the bookmark box out of sight.
TEST_F(ConnectWindowTest, OpensOnTheAddressWithTheFormAtItsTop) {
  settings_.Bookmarks = {Saved(QStringLiteral("Home"), QStringLiteral("h"), 1, QStringLiteral("n"), QString())};
  QQuickWindow* window = Open();
  ASSERT_TRUE(window);
  // Waits for the focus to land before looking at the scroll position, since it is the placing of
  // the focus that could move the form. Read earlier, contentY could be 0 merely because nothing
  // had happened yet.
  ASSERT_TRUE(WaitFor([this] { return Item("AddressBox").hasActiveFocus(); }));
  QQuickItem* form = Testing::ScrollingAncestor(Item("BookmarkBox"));
  ASSERT_TRUE(form);
  EXPECT_EQ(form->property("contentY").toDouble(), 0.0);
  EXPECT_TRUE(Testing::InsideWindow(*window, Item("BookmarkBox")));
}

// A screen reader names each text box by the label above it, not by the
// placeholder (the address box has one) or by nothing.
TEST_F(ConnectWindowTest, EachTextBoxIsNamedByItsLabel) {
  ASSERT_TRUE(Open());
  const std::pair<const char*, QString> boxes[] = {
      {"AddressBox", QStringLiteral("Server address")},
      {"NicknameBox", QStringLiteral("Nickname")},
      {"ServerPasswordBox", QStringLiteral("Server password")},
      {"ChannelPasswordBox", QStringLiteral("Default channel password")},
  };
  for (const auto& [box, label] : boxes) {
    // Can be null for an item with no accessible interface, hence the assert before its name is
    // read.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&Item(box));
    ASSERT_TRUE(accessible) << box;
    EXPECT_EQ(accessible->text(QAccessible::Name), label) << box;
  }
}

// A pick sets address, port, nickname and server password. The channel password and the tick are
// set before the picks, so that the checks can tell they were left alone.
TEST_F(ConnectWindowTest, PickingFillsFourFieldsAndConnectKeepsTheTypedChannelPassword) {
  settings_.Bookmarks = {
      Saved(QStringLiteral("One"), QStringLiteral("one.example.org"), 1111, QStringLiteral("nick-one"),
            QStringLiteral("pw-one")),
      Saved(QString(), QStringLiteral("two.example.org"), 2222, QStringLiteral("nick-two"), QStringLiteral("pw-two")),
  };
  ASSERT_TRUE(Open());
  Retype("ChannelPasswordBox", QStringLiteral("typed-channel"));
  Click("AddToBookmarksBox");
  ASSERT_TRUE(WaitFor([this] { return Item("AddToBookmarksBox").property("checked").toBool(); }));

  PickBookmark(1);
  // The second bookmark has no label, so it is shown as host and port.
  EXPECT_EQ(BookmarkDisplay(), QStringLiteral("two.example.org:2222"));
  EXPECT_EQ(TextOf("AddressBox"), QStringLiteral("two.example.org"));
  EXPECT_EQ(PortText(), QStringLiteral("2222"));
  EXPECT_EQ(TextOf("NicknameBox"), QStringLiteral("nick-two"));
  EXPECT_EQ(TextOf("ServerPasswordBox"), QStringLiteral("pw-two"));
  EXPECT_EQ(TextOf("ChannelPasswordBox"), QStringLiteral("typed-channel"));
  EXPECT_TRUE(Item("AddToBookmarksBox").property("checked").toBool());

  // Typing after a pick counts: the form follows the boxes.
  PickBookmark(0);
  // The spaces around the name are there to be trimmed: the result holds "Ann". The other three
  // picked fields must still come from the first bookmark.
  Retype("NicknameBox", QStringLiteral("  Ann  "));
  Click("AcceptButton");
  ASSERT_TRUE(WaitClosed());
  ASSERT_TRUE(window_->Result().has_value());
  const Bookmark& result = *window_->Result();
  EXPECT_EQ(result.Host, QStringLiteral("one.example.org"));
  EXPECT_EQ(result.Port, 1111);
  EXPECT_EQ(result.Nickname, QStringLiteral("Ann"));
  EXPECT_EQ(result.ServerPassword, QStringLiteral("pw-one"));
  EXPECT_EQ(result.ChannelPassword, QStringLiteral("typed-channel"));
  // The label "One" of the picked bookmark is not passed on: the result describes a connection,
  // with no label and default channel 0.
  EXPECT_EQ(result.Label, QString());
  EXPECT_EQ(result.DefaultChannel, 0u);
  EXPECT_TRUE(window_->AddToBookmarks());
}

TEST_F(ConnectWindowTest, TypedAddressesConfirmedWithEnter) {
  struct Case {
    const char* name;
    QString address;
    QString port_typed;  // empty: the box is left as it is (9987)
    QString host;
    quint16 port;
  };
  // A port in the address beats the box: "voice.example.org:5000" with 1234 typed gives 5000.
  // 70000 is above 65535, so "host:70000" stays whole as the host and the box's 1234 counts. In
  // the box itself, 70000 ends up as 65535. A bare IPv6 address is not split at its last colon.
  const Case cases[] = {
      {"spaces around a name", QStringLiteral("  voice.example.org  "), QString(), QStringLiteral("voice.example.org"),
       9987},
      {"name and port", QStringLiteral("voice.example.org:5000"), QStringLiteral("1234"),
       QStringLiteral("voice.example.org"), 5000},
      {"port past 16 bits taken whole", QStringLiteral("host:70000"), QStringLiteral("1234"),
       QStringLiteral("host:70000"), 1234},
      {"colon at the start taken whole", QStringLiteral(":9000"), QString(), QStringLiteral(":9000"), 9987},
      {"bracketed ipv6 and port (changed)", QStringLiteral("[::1]:9000"), QString(), QStringLiteral("::1"), 9000},
      {"bracketed ipv6 alone (changed)", QStringLiteral("[2001:db8::1]"), QStringLiteral("4000"),
       QStringLiteral("2001:db8::1"), 4000},
      {"bare ipv6 is a host (changed)", QStringLiteral("2001:db8::1"), QString(), QStringLiteral("2001:db8::1"), 9987},
      {"port box typed past its top", QStringLiteral("h"), QStringLiteral("70000"), QStringLiteral("h"), 65535},
      {"emptied port box is 9987", QStringLiteral("h"), QStringLiteral(" "), QStringLiteral("h"), 9987},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QQuickWindow* window = Open();
    ASSERT_TRUE(window);
    // Emptiness is tested before trimming, so that " " differs from an empty string: it passes the
    // test, is trimmed to nothing and so clears the box, while an empty string leaves the box
    // alone.
    if (!c.port_typed.isEmpty()) Retype("SpinText", c.port_typed.trimmed());
    Retype("AddressBox", c.address);
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(WaitClosed());
    ASSERT_TRUE(window_->Result().has_value());
    EXPECT_EQ(window_->Result()->Host, c.host);
    EXPECT_EQ(window_->Result()->Port, c.port);
    EXPECT_FALSE(window_->AddToBookmarks());
  }
}

// Tries both ways of confirming, Enter and the button, then shows that the same window still
// accepts a proper address after the refusals.
TEST_F(ConnectWindowTest, ABlankAddressKeepsTheWindowOpen) {
  QQuickWindow* window = Open();
  ASSERT_TRUE(window);
  Retype("AddressBox", QStringLiteral("   "));
  QTest::keyClick(window, Qt::Key_Return);
  EXPECT_TRUE(window->isVisible());
  Click("AcceptButton");
  EXPECT_TRUE(window->isVisible());
  EXPECT_FALSE(window_->Result().has_value());
  Retype("AddressBox", QStringLiteral("now.example.org"));
  QTest::keyClick(window, Qt::Key_Return);
  ASSERT_TRUE(WaitClosed());
  EXPECT_EQ(window_->Result()->Host, QStringLiteral("now.example.org"));
}

TEST_F(ConnectWindowTest, EveryOtherWayOfClosingGivesNoResult) {
  const std::pair<const char*, std::function<void(QQuickWindow&)>> ways[] = {
      {"Cancel", [this](QQuickWindow&) { Click("CancelButton"); }},
      {"Escape", [](QQuickWindow& w) { QTest::keyClick(&w, Qt::Key_Escape); }},
      {"the close control", [](QQuickWindow& w) { w.close(); }},
  };
  for (const auto& [name, finish] : ways) {
    SCOPED_TRACE(name);
    QQuickWindow* window = Open();
    ASSERT_TRUE(window);
    // A valid address and a ticked box make the form ready to connect, so the missing result can
    // be put down to the way of closing and not to a blank address.
    Retype("AddressBox", QStringLiteral("filled.example.org"));
    Click("AddToBookmarksBox");
    ASSERT_TRUE(WaitFor([this] { return window_->Form().AddToBookmarksChecked(); }));
    finish(*window);
    ASSERT_TRUE(WaitClosed());
    // The window object outlives its closing, as window_ holds it until the next Open(), so it can
    // still be asked here.
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window_->Result().has_value());
    // The box was ticked in the form, yet the window reports false, because nothing was confirmed.
    EXPECT_FALSE(window_->AddToBookmarks());
  }
}

TEST_F(ConnectWindowTest, PasswordsAreMaskedAndGivenAsTyped) {
  ASSERT_TRUE(Open());
  // Unlike the address and nickname, passwords keep their outer spaces: " s p " is five
  // characters, so five asterisks. The escaped "c\\d" below is three: c, a backslash and d.
  Retype("ServerPasswordBox", QStringLiteral(" s p "));
  Retype("ChannelPasswordBox", QStringLiteral("c\\d"));
  EXPECT_EQ(Item("ServerPasswordBox").property("displayText").toString(), QStringLiteral("*****"));
  EXPECT_EQ(Item("ChannelPasswordBox").property("displayText").toString(), QStringLiteral("***"));
  QTest::keyClick(window_->Window(), Qt::Key_Return);
  ASSERT_TRUE(WaitClosed());
  EXPECT_EQ(window_->Result()->ServerPassword, QStringLiteral(" s p "));
  EXPECT_EQ(window_->Result()->ChannelPassword, QStringLiteral("c\\d"));
}

TEST_F(ConnectWindowTest, ThePortReadsAsPlainDigitsInEveryLocale) {
  settings_.LastConnection.Port = 9987;
  // These locales differ in how they group thousands, and ar_EG may also use other digits, so a
  // port formatted as an ordinary number would not read 9987 in all of them.
  for (const char* locale : {"en_US", "de_DE", "fr_FR", "ar_EG"}) {
    SCOPED_TRACE(locale);
    // Must come before Open(), so that the window is built under this locale. It lasts until the
    // end of the round, after the window has closed.
    ScopedDefaultLocale scoped(locale);
    QQuickWindow* window = Open();
    ASSERT_TRUE(window);
    EXPECT_EQ(PortText(), QStringLiteral("9987"));
    // Stepping up keeps the plain form.
    QQuickItem& text = Item("SpinText");
    // The Up key steps the port only when the spin box has the focus, which starts out in the
    // address box.
    ClickAt(*window, text);
    ASSERT_TRUE(WaitFor([&text] { return text.hasActiveFocus(); }));
    QTest::keyClick(window, Qt::Key_Up);
    EXPECT_EQ(PortText(), QStringLiteral("9988"));
    window->close();
    ASSERT_TRUE(WaitClosed());
  }
}

TEST_F(ConnectWindowTest, SavedServerLabelsAreShownAsPlainText) {
  QTcpServer listener;
  ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
  // Points at the listener above, on the port the system gave it. If the label were drawn as rich
  // text, loading the image would open a connection there.
  const QString image = QStringLiteral("<img src=http://127.0.0.1:%1/x>").arg(listener.serverPort());
  // Each would look different if read as markup: "<b>x</b>" would become a bold x and "&amp;" a
  // single ampersand. The 5000 letters check that a very long label is kept whole.
  const QStringList labels{image, QStringLiteral("<b>x</b>"), QStringLiteral("&amp;"), QStringLiteral("R&D"),
                           QString(5000, u'w')};
  for (const QString& label : labels) {
    settings_.Bookmarks.append(Saved(label, QStringLiteral("h"), 1, QStringLiteral("n"), QString()));
  }
  ASSERT_TRUE(Open());
  const auto entries = OpenBookmarkList();
  ASSERT_EQ(entries.size(), static_cast<size_t>(labels.size()));
  for (size_t i = 0; i < entries.size(); ++i) {
    auto* label = qobject_cast<QQuickItem*>(entries[i]->property("contentItem").value<QObject*>());
    ASSERT_TRUE(label);
    EXPECT_EQ(label->property("text").toString(), labels[static_cast<qsizetype>(i)]);
    // The format is checked as well as the text, since the text property returns the source string
    // even when it is drawn as markup.
    EXPECT_EQ(label->property("textFormat").toInt(), Qt::PlainText);
  }
  ClickAt(*window_->Window(), *entries[0]);
  ASSERT_TRUE(WaitFor([this] { return window_->Form().SelectedBookmark() == 0; }));
  EXPECT_EQ(BookmarkDisplay(), image);
  EXPECT_EQ(Item("DisplayText").property("textFormat").toInt(), Qt::PlainText);
  // Rendering the window fetches nothing.
  window_->Window()->grabWindow();
  // The listener learns of a connection through the event loop, so without this the check below
  // could pass before an attempt was noticed.
  QCoreApplication::processEvents();
  EXPECT_FALSE(listener.hasPendingConnections());
}

}  // namespace
}  // namespace Quorvelle::App::Views
