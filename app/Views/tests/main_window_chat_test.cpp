// The chat input's keys, "Send", the chat view's following of new lines, and
// the bookmarks menu, in the real main window offscreen.
#include <gtest/gtest.h>

#include <QFile>
#include <QQuickItem>
#include <QTest>
#include <functional>

#include "app/Input/PushToTalk.h"
#include "app/Views/tests/support/main_window_controller_fixture.h"

namespace Quorvelle::App::Views {
namespace {

using Interop::Testing::Fake;
using Services::AppSettings;
using Services::Bookmark;
using Testing::DialogAction;
using Testing::DialogStep;
using Testing::FindItem;
using Testing::WaitFor;

using MainWindowChatTest = Testing::MainWindowControllerFixture;

// Replaces the chat input's text by typing into it.
void TypeIntoChat(QQuickWindow& window, QQuickItem& input, const QString& text) {
  // Key events go to the item that has focus, so the input takes it first. Ctrl+A then selects
  // what is there and the first typed letter replaces it; without it, a draft kept by a key that
  // does not send would stay in front of the new text.
  input.forceActiveFocus();
  QTest::keyClick(&window, Qt::Key_A, Qt::ControlModifier);
  Testing::TypeText(window, text);
}

// Each row types the text anew, presses one key and compares both what reached the fake and what
// is left in the input, so no row depends on whether the one before it sent.
TEST_F(MainWindowChatTest, EnterSendsUnlessShiftIsHeld) {
  struct Row {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool sends;
  };
  const Row rows[] = {
      {"Return", Qt::Key_Return, Qt::NoModifier, true},
      {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, true},
      {"Ctrl+Return", Qt::Key_Return, Qt::ControlModifier, true},
      {"Alt+Return", Qt::Key_Return, Qt::AltModifier, true},
      {"Shift+Return", Qt::Key_Return, Qt::ShiftModifier, false},
      {"Shift+keypad Enter", Qt::Key_Enter, Qt::KeypadModifier | Qt::ShiftModifier, false},
      {"Tab", Qt::Key_Tab, Qt::NoModifier, false},
  };
  EnterRoom(false);
  // The expected scope=3 is that of a message sent from the server tab, so this tab has to be the
  // active one.
  viewModel().SetActiveTab(&viewModel().ServerTab());
  QQuickItem* input = Named("ChatInput");
  ASSERT_NE(input, nullptr);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TypeIntoChat(*window_, *input, QStringLiteral("hi there"));
    // The typed text must have reached the view model before the key is judged; otherwise an empty
    // draft afterwards would prove nothing.
    ASSERT_EQ(viewModel().Draft(), QStringLiteral("hi there"));
    // Drops what entering the room and earlier rows sent, so the comparison below sees this key
    // alone.
    Fake().sent.clear();
    QTest::keyClick(window_, row.key, row.modifiers);
    if (row.sends) {
      // The blank in "hi there" goes out escaped as \s. Comparing the whole vector also catches a
      // message sent twice.
      EXPECT_EQ(Fake().sent, (std::vector<std::string>{"chat scope=3 msg=hi\\sthere"}));
      EXPECT_EQ(viewModel().Draft(), QString());
      // The field's text and the view model's draft are checked apart, since clearing one need not
      // clear the other.
      EXPECT_EQ(input->property("text").toString(), QString());
    } else {
      EXPECT_TRUE(Fake().sent.empty());
      // The draft must be exactly as typed, so Shift+Return may not add a line break either.
      EXPECT_EQ(viewModel().Draft(), QStringLiteral("hi there"));
    }
  }
}

TEST_F(MainWindowChatTest, SendButtonSendsTheDraft) {
  EnterRoom(false);
  viewModel().SetActiveTab(&viewModel().ServerTab());
  TypeIntoChat(*window_, *Named("ChatInput"), QStringLiteral("hello"));
  Fake().sent.clear();
  Testing::ClickAt(*window_, *Named("SendButton"));
  EXPECT_EQ(Fake().sent, (std::vector<std::string>{"chat scope=3 msg=hello"}));
}

class ChatScrollTest : public Testing::MainWindowControllerFixture {
 protected:
  // The base fixture is constructed before list_, so Named() can already search the window. An
  // ASSERT cannot be used in a constructor, so the tests check list_ for null themselves.
  ChatScrollTest() : list_(Named("ChatLines")) {}

  void AddLines(int count) {
    for (int i = 0; i < count; ++i) viewModel().ServerTab().AddSystem(QStringLiteral("line %1").arg(lines_++));
  }
  // The newest line's bottom is in view.
  bool AtEnd() const {
    // contentY is the top edge of what is visible. With originY 0, contentHeight 1600 and height
    // 400 the end is at contentY 1200, and 1199 still counts, since the 1.0 allows for rounding.
    // originY is added because a ListView's content need not start at 0.
    return ContentY() + list_->height() >=
           list_->property("originY").toDouble() + list_->property("contentHeight").toDouble() - 1.0;
  }
  double ContentY() const { return list_->property("contentY").toDouble(); }
  // As the user does with the wheel or the scroll bar.
  void ScrollToTop() { list_->setProperty("contentY", list_->property("originY")); }

  QQuickItem* list_;
  int lines_ = 0;
};

// The four parts build on each other: each starts from the tabs, lines and scroll position the one
// before left, so their order matters.
TEST_F(ChatScrollTest, FollowsOnlyAtTheEndAndComesBackOnSendingAndTabSwitches) {
  ASSERT_NE(list_, nullptr);
  AddLines(80);
  // Content shorter than the view would be at its end wherever it stood. Asking for more than
  // three view heights makes AtEnd() mean something, and waiting gives the list time to lay out
  // the lines.
  ASSERT_TRUE(WaitFor([&] { return list_->property("contentHeight").toDouble() > 3 * list_->height() && AtEnd(); }))
      << "a full view starts at its end";

  // Scrolled back: new lines leave the view where it is.
  ScrollToTop();
  // If the top were also the end, the view staying put below would show nothing.
  ASSERT_FALSE(AtEnd());
  const double top = ContentY();
  AddLines(3);
  // There is no condition to wait for when nothing should happen, so pending events are run once
  // to give the view its chance to move.
  QCoreApplication::processEvents();
  EXPECT_EQ(ContentY(), top);
  EXPECT_FALSE(AtEnd());

  // Back at the end: new lines bring it along.
  QMetaObject::invokeMethod(list_, "positionViewAtEnd");
  // The view follows only from the end, so being there is a precondition of the next check.
  ASSERT_TRUE(AtEnd());
  AddLines(3);
  EXPECT_TRUE(WaitFor([&] { return AtEnd(); }));

  // Sending goes to the end (here the "not connected" line).
  ScrollToTop();
  TypeIntoChat(*window_, *Named("ChatInput"), QStringLiteral("x"));
  QTest::keyClick(window_, Qt::Key_Return);
  // This test never enters a room, so sending fails and its notice becomes the newest line, the
  // one the view must now show.
  EXPECT_EQ(ServerLines().last(), QStringLiteral("* You are not connected."));
  EXPECT_TRUE(WaitFor([&] { return AtEnd(); }));

  // Back to a tab that was scrolled up: at its end.
  ScrollToTop();
  // get() leaves a plain pointer that does not keep the tab alive. The tab serves only as
  // somewhere to switch to and back from.
  Models::ChatTab* other = viewModel().TabForChannel(9, true).get();
  viewModel().SetActiveTab(other);
  viewModel().SetActiveTab(&viewModel().ServerTab());
  EXPECT_TRUE(WaitFor([&] { return AtEnd(); }));
}

// Read from the keyboard: once focused, the list pages up and down and goes
// to either end, never past them.
TEST_F(ChatScrollTest, PagesAndEndsByKeyWhenFocused) {
  ASSERT_NE(list_, nullptr);
  AddLines(80);
  // With more than three heights of content the end lies over two heights below the top, so one
  // page up cannot run into the top.
  ASSERT_TRUE(WaitFor([&] { return list_->property("contentHeight").toDouble() > 3 * list_->height() && AtEnd(); }));
  list_->forceActiveFocus(Qt::TabFocusReason);
  ASSERT_TRUE(list_->hasActiveFocus());
  const double end = ContentY();
  const double page = list_->height();

  QTest::keyClick(window_, Qt::Key_PageUp);
  // A page is exactly the view's height: with the end at 1200 and a height of 400, Page Up goes to
  // 800 and Page Down back to 1200.
  EXPECT_DOUBLE_EQ(ContentY(), end - page);
  QTest::keyClick(window_, Qt::Key_PageDown);
  EXPECT_DOUBLE_EQ(ContentY(), end);
  QTest::keyClick(window_, Qt::Key_PageDown);
  EXPECT_DOUBLE_EQ(ContentY(), end) << "paged past the end";

  QTest::keyClick(window_, Qt::Key_Home, Qt::ControlModifier);
  EXPECT_TRUE(WaitFor([&] {
    // A top margin puts the topmost position above originY: origin 0 and margin 8 give -8. Both
    // are read on each try, because a ListView can shift its origin while it creates items.
    return ContentY() <= list_->property("originY").toDouble() - list_->property("topMargin").toDouble() + 1.0;
  }));
  QTest::keyClick(window_, Qt::Key_PageUp);
  EXPECT_FALSE(AtEnd());
  QTest::keyClick(window_, Qt::Key_End, Qt::ControlModifier);
  EXPECT_TRUE(WaitFor([&] { return AtEnd(); }));
}

// At the end, the view follows new lines whatever the window went through
// since: made smaller, narrower (long lines wrap taller), its old size again,
// the other theme.
TEST_F(ChatScrollTest, FollowingSurvivesResizesAndThemeChanges) {
  ASSERT_NE(list_, nullptr);
  // 212 characters a line, so a change of width alters the height of lines already laid out and
  // not just that of the view.
  const QString words = QStringLiteral("a line long enough to wrap when the window is narrow ").repeated(4);
  for (int i = 0; i < 40; ++i) viewModel().ServerTab().AddSystem(words + QString::number(i));
  ASSERT_TRUE(WaitFor([&] { return list_->property("contentHeight").toDouble() > 3 * list_->height() && AtEnd(); }));
  const QSize old = window_->size();
  struct Change {
    const char* what;
    std::function<void()> apply;
  };
  // The rows add up, as nothing is undone between them: "the old size" comes back from 720x480,
  // and the taller window is still 1080 wide and in the light theme.
  const Change changes[] = {
      {"720x480", [&] { window_->resize(720, 480); }},
      {"the old size", [&] { window_->resize(old); }},
      {"1080 wide", [&] { window_->resize(1080, old.height()); }},
      {"the light theme", [&] { Themes::Theme::Instance().ApplyTheme(QStringLiteral("Light")); }},
      {"a taller window", [&] { window_->resize(1080, old.height() + 200); }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    const double height = list_->height();
    const double width = list_->width();
    change.apply();
    // The result is left unchecked: a theme change need not alter the list's size, and then the
    // wait just runs out.
    WaitFor([&] { return list_->height() != height || list_->width() != width; }, 1000);
    // The view lays out what the change did before the next lines come.
    QCoreApplication::processEvents();
    AddLines(3);
    EXPECT_TRUE(WaitFor([&] { return AtEnd(); })) << "the newest line is out of sight";
  }
}

TEST_F(ChatScrollTest, FollowsTheLinesOfATabShownAfterASwitch) {
  ASSERT_NE(list_, nullptr);
  Models::ChatTab* other = viewModel().TabForChannel(9, true).get();
  viewModel().SetActiveTab(other);
  // A count of 0 shows that the list has taken over the new, still empty tab before lines are
  // added to it.
  ASSERT_TRUE(WaitFor([&] { return list_->property("count").toInt() == 0; }));
  // AddLines() would write to the server tab, so the lines are added to the shown tab directly.
  for (int i = 0; i < 80; ++i) other->AddSystem(QStringLiteral("line %1").arg(i));
  EXPECT_TRUE(WaitFor([&] { return list_->property("contentHeight").toDouble() > 3 * list_->height() && AtEnd(); }));
}

TEST_F(MainWindowChatTest, APushToTalkKeyThatTypesStillTypesIntoTheChat) {
  AppSettings::Current().InputMode = Interop::InputMode::PushToTalk;
  AppSettings::Current().PushToTalkKey = QStringLiteral("A");
  Input::PushToTalk pushToTalk;
  pushToTalk.SetClient(&viewModel().Client());
  QQuickItem* input = Named("ChatInput");
  input->forceActiveFocus();
  Fake().setter_calls.clear();

  QTest::keyClick(window_, Qt::Key_A);

  // A key click is a press and a release, so talking goes on and then off, once each.
  EXPECT_EQ(Fake().setter_calls, (std::vector<std::string>{"push_to_talk(1)", "push_to_talk(0)"}));
  // The setting says "A", but the key without Shift types a small letter.
  EXPECT_EQ(input->property("text").toString(), QStringLiteral("a"));
  EXPECT_EQ(viewModel().Draft(), QStringLiteral("a"));
}

// --- Bookmarks menu --------------------------------------------------------------

// The entries of the bookmarks menu after its first two ("Add current
// server..." and the separator).
QList<QObject*> BookmarkItems(QQuickWindow& window) {
  QList<QObject*> items;
  QObject* menu = window.findChild<QObject*>(QStringLiteral("BookmarksMenu"));
  if (menu == nullptr) return items;
  const int count = menu->property("count").toInt();
  for (int i = 2; i < count; ++i) {
    QQuickItem* item = nullptr;
    // Called by name through the meta-object. Both sides are in one thread, so the call is direct
    // and item is filled in when it returns.
    QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, i));
    items << item;
  }
  return items;
}

QStringList Texts(const QList<QObject*>& items) {
  QStringList texts;
  for (QObject* item : items) texts << item->property("text").toString();
  return texts;
}

TEST_F(MainWindowChatTest, BookmarksMenuShowsEachEntryLiterallyAndConnectsWithItWritingNothing) {
  Bookmark plain;
  plain.Host = QStringLiteral("a.example");
  plain.Port = 1;
  plain.Nickname = QStringLiteral("n1");
  Bookmark named;
  // The ampersand and the tags could be taken for a shortcut mark and markup, so they show whether
  // the label is passed on unchanged.
  named.Label = QStringLiteral("R&D <b>x</b>");
  named.Host = QStringLiteral("b.example");
  named.Port = 2;
  named.Nickname = QStringLiteral("n2");
  named.ServerPassword = QStringLiteral("pw");
  AppSettings::Current().Bookmarks = {plain, named};
  const Bookmark last = AppSettings::Current().LastConnection;

  // The bookmarks were put straight into the settings, so the menu has to be rebuilt by hand.
  controller().RefreshBookmarksMenu();
  const QList<QObject*> items = BookmarkItems(*window_);
  // Without a label the entry shows host and port, "a.example:1".
  ASSERT_EQ(Texts(items), (QStringList{QStringLiteral("a.example:1"), QStringLiteral("R&D <b>x</b>")}));

  // Emits the entry's signal as choosing it would, without opening the menu. Entry 1 is the
  // bookmark with the label and password.
  QMetaObject::invokeMethod(items[1], "triggered");
  EXPECT_EQ(Fake().connects, (std::vector<std::string>{"b.example 2 n2 pw"}));
  EXPECT_EQ(AppSettings::Current().LastConnection, last);
  EXPECT_EQ(AppSettings::Current().Bookmarks.size(), 2);
  EXPECT_FALSE(QFile::exists(h_.env().SettingsFile())) << "a bookmark click wrote the settings";
}

TEST_F(MainWindowChatTest, AddingABookmarkRefreshesTheMenu) {
  AppSettings::Current().LastConnection.Host = QStringLiteral("c.example");
  controller().RefreshBookmarksMenu();
  ASSERT_TRUE(BookmarkItems(*window_).isEmpty());

  controller().OnAddBookmark();
  QQuickWindow* dialog = WaitForDialog();
  ASSERT_NE(dialog, nullptr);
  // The empty QString is a text to type, not "type nothing", so the bookmark is saved without a
  // label and shows as host and port below.
  Answer(dialog, DialogStep{"Add bookmark", nullptr, "c.example", false, DialogAction::Ok, QString()});

  EXPECT_EQ(Texts(BookmarkItems(*window_)), QStringList{QStringLiteral("c.example:9987")});
  // Loaded anew instead of read from Current(), so the bookmark must have been stored and not just
  // kept in memory.
  EXPECT_EQ(AppSettings::Load().Bookmarks.size(), 1);
}

}  // namespace
}  // namespace Quorvelle::App::Views
