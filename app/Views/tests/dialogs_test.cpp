// The three dialogs as real windows: keys, buttons, the title bar's close,
// masking, scrolling, size and placement, and when the answer arrives.
#include "app/Views/Dialogs.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QPointer>
#include <QQuickWindow>
#include <QTest>
#include <optional>

#include "app/Views/tests/support/quick_test_support.h"

namespace Quorvelle::App::Views {
namespace {

using Testing::ClickAt;
using Testing::FindItem;
using Testing::TypeText;
using Testing::WaitFor;

// Opens the message, confirm and input dialogs over a real owner window and drives them with
// simulated keys, clicks and window closes. A test opens a dialog through the shared dialogs_
// object, waits in Ready until it has the keyboard, acts on items found by object name, and then
// waits for the callback to store the answer in a local. The order matters: keys sent before the
// dialog is the focus window would miss its shortcuts, and the answer comes later from the event
// loop, so it can't be read straight after the action.
class DialogsTest : public Testing::QuickTest {
 protected:
  DialogsTest() : dialogs_(engine_) {
    owner_.setGeometry(100, 80, 900, 640);
    owner_.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&owner_));
  }

  // Waits until the dialog is the focus window, so its shortcuts apply
  // (QWindow::isActive is already true while its owner has the focus).
  static bool Ready(QQuickWindow* dialog) {
    // A null dialog gives false before the wait begins, so callers can assert on this one call and
    // then dereference the pointer.
    return dialog && WaitFor([dialog] { return QGuiApplication::focusWindow() == dialog; });
  }

  void Press(QQuickWindow& dialog, Qt::Key key) { QTest::keyClick(&dialog, key); }

  // Declared before dialogs_, so it is destroyed after it: the owner window outlives the object
  // that opened dialogs over it.
  QQuickWindow owner_;
  Dialogs dialogs_;
};

// Cancelling and not having answered yet both leave text without a value. The done flag tells them
// apart, so the tests wait on done and then look at text.
struct InputAnswer {
  bool done = false;
  std::optional<QString> text;
};

TEST_F(DialogsTest, InputAnswersByKeyAndButton) {
  struct Case {
    const char* name;
    QString initial;
    QString typed;
    std::function<void(QQuickWindow&)> finish;
    std::optional<QString> expected;
  };
  // Builds the closing action for a table row. It captures this because Press is a member of the
  // fixture, and takes the window as an argument because the dialog doesn't exist when the table
  // is filled.
  auto key = [this](Qt::Key k) { return [this, k](QQuickWindow& w) { Press(w, k); }; };
  // The button is looked up when the action runs, not when the table is built, so it is found in
  // the dialog that the current row opened.
  auto button = [](const char* name) {
    return [name](QQuickWindow& w) { ClickAt(w, *FindItem(w, QString::fromLatin1(name))); };
  };
  // An expected nullopt means the user backed out, while QString() means an accepted but empty
  // box. The "ab" row types "cd" and expects "abcd", which holds only if the cursor starts after
  // the initial text and that text isn't selected.
  const Case cases[] = {
      {"Enter gives the typed text", "", "hello", key(Qt::Key_Return), QStringLiteral("hello")},
      {"keypad Enter too", "", "x", key(Qt::Key_Enter), QStringLiteral("x")},
      {"typing goes after the initial text", "ab", "cd", key(Qt::Key_Return), QStringLiteral("abcd")},
      {"Escape gives none", "", "typed", key(Qt::Key_Escape), std::nullopt},
      {"OK on an empty box gives empty text", "", "", button("AcceptButton"), QString()},
      {"OK keeps spaces as entered", "", "  a ", button("AcceptButton"), QStringLiteral("  a ")},
      {"Cancel gives none", "start", "", button("CancelButton"), std::nullopt},
      {"the title bar's close gives none", "start", "", [](QQuickWindow& w) { w.close(); }, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh answer for each row, captured by reference. The wait on done further down keeps it
    // alive until the callback has written to it.
    InputAnswer answer;
    QQuickWindow* dialog = dialogs_.Input(&owner_, QStringLiteral("Title"), QStringLiteral("Prompt"), c.initial, false,
                                          [&answer](std::optional<QString> text) {
                                            answer.done = true;
                                            answer.text = std::move(text);
                                          });
    ASSERT_TRUE(Ready(dialog));
    QQuickItem* box = FindItem(*dialog, QStringLiteral("InputBox"));
    ASSERT_TRUE(box);
    // Typed keys go to the item with active focus, so typing has to wait until the box has it.
    ASSERT_TRUE(WaitFor([box] { return box->hasActiveFocus(); })) << "the box takes the focus";
    TypeText(*dialog, c.typed);
    c.finish(*dialog);
    ASSERT_TRUE(WaitFor([&answer] { return answer.done; }));
    // Presence is compared first and the texts only when both exist. A row that wrongly gives none
    // is then reported as a failure instead of dereferencing an empty optional.
    EXPECT_EQ(answer.text.has_value(), c.expected.has_value());
    if (answer.text && c.expected) {
      EXPECT_EQ(*answer.text, *c.expected);
      // A null QString compares equal to an empty one, so the comparison above can't see the
      // difference and nullness needs its own check.
      EXPECT_FALSE(answer.text->isNull()) << "an empty answer is text, not none";
    }
  }
}

// Runs the same steps with masking on and off, so the shown text is the one expectation that
// differs. The answer, the accessible name and the closing key are the same in both rounds.
TEST_F(DialogsTest, MaskedInputShowsStarsButGivesTheTypedText) {
  for (const bool masked : {true, false}) {
    InputAnswer answer;
    QQuickWindow* dialog = dialogs_.Input(&owner_, QStringLiteral("Channel password"), QStringLiteral("Password"),
                                          QString(), masked, [&answer](std::optional<QString> text) {
                                            answer.done = true;
                                            answer.text = std::move(text);
                                          });
    ASSERT_TRUE(Ready(dialog));
    QQuickItem* box = FindItem(*dialog, QStringLiteral("InputBox"));
    ASSERT_TRUE(box);
    ASSERT_TRUE(WaitFor([box] { return box->hasActiveFocus(); }));
    // Seven characters, counting the space in the middle, so the masked box must show exactly
    // seven stars. The space also shows that the answer isn't cut or trimmed.
    TypeText(*dialog, QStringLiteral("s3cr et"));
    EXPECT_EQ(box->property("displayText").toString(), masked ? QStringLiteral("*******") : QStringLiteral("s3cr et"));
    // A screen reader names the box by the prompt, which says what to type.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(box);
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Password"));
    Press(*dialog, Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&answer] { return answer.done; }));
    // Compares an optional with a plain string: an answer of none is unequal to any text, so no
    // separate check for presence is needed.
    EXPECT_EQ(answer.text, QStringLiteral("s3cr et"));
  }
}

TEST_F(DialogsTest, ConfirmIsTrueOnlyThroughYes) {
  struct Case {
    const char* name;
    std::function<void(QQuickWindow&)> finish;
    bool expected;
  };
  const Case cases[] = {
      {"Enter presses Yes", [this](QQuickWindow& w) { Press(w, Qt::Key_Return); }, true},
      {"clicking Yes", [](QQuickWindow& w) { ClickAt(w, *FindItem(w, QStringLiteral("AcceptButton"))); }, true},
      {"Escape presses No", [this](QQuickWindow& w) { Press(w, Qt::Key_Escape); }, false},
      {"clicking No", [](QQuickWindow& w) { ClickAt(w, *FindItem(w, QStringLiteral("CancelButton"))); }, false},
      {"the title bar's close", [](QQuickWindow& w) { w.close(); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Left empty until the callback runs, so that a No, stored as false, can't be mistaken for a
    // dialog that hasn't answered.
    std::optional<bool> answer;
    QQuickWindow* dialog = dialogs_.Confirm(&owner_, QStringLiteral("Delete channel"), QStringLiteral("Sure?"),
                                            [&answer](bool yes) { answer = yes; });
    ASSERT_TRUE(Ready(dialog));
    EXPECT_EQ(FindItem(*dialog, QStringLiteral("CancelButton"))->property("text").toString(), QStringLiteral("No"));
    c.finish(*dialog);
    ASSERT_TRUE(WaitFor([&answer] { return answer.has_value(); }));
    EXPECT_EQ(*answer, c.expected);
  }
}

TEST_F(DialogsTest, MessageClosesByEveryWay) {
  const std::function<void(QQuickWindow&)> ways[] = {
      [this](QQuickWindow& w) { Press(w, Qt::Key_Return); },
      [this](QQuickWindow& w) { Press(w, Qt::Key_Escape); },
      [](QQuickWindow& w) { ClickAt(w, *FindItem(w, QStringLiteral("CloseButton"))); },
      [](QQuickWindow& w) { w.close(); },
  };
  for (const auto& finish : ways) {
    // A counter rather than a flag, because the callback must run exactly once. It is compared
    // after the window is gone, so a second call made during the teardown would be counted too.
    int calls = 0;
    QQuickWindow* dialog =
        dialogs_.Message(&owner_, QStringLiteral("Updates"), QStringLiteral("Nothing new."), [&calls] { ++calls; });
    ASSERT_TRUE(Ready(dialog));
    // Becomes null when the window object is destroyed, which lets the test wait for the deletion
    // without touching a dangling pointer.
    QPointer<QQuickWindow> watched(dialog);
    finish(*dialog);
    ASSERT_TRUE(WaitFor([&calls] { return calls > 0; }));
    ASSERT_TRUE(WaitFor([&watched] { return watched.isNull(); }));
    EXPECT_EQ(calls, 1);
  }
}

TEST_F(DialogsTest, ALongMessageScrolls) {
  QString long_text;
  for (int i = 0; i < 60; ++i) long_text += QStringLiteral("Line %1 of a long message.\n").arg(i);
  QQuickWindow* dialog = dialogs_.Message(&owner_, QStringLiteral("About"), long_text, [] {});
  ASSERT_TRUE(Ready(dialog));
  QQuickItem* scroll = FindItem(*dialog, QStringLiteral("MessageScroll"));
  ASSERT_TRUE(scroll);
  // Sixty lines must need more than twice the visible height; otherwise the checks on the button
  // below would say nothing about scrolling.
  EXPECT_GT(scroll->property("contentHeight").toReal(), scroll->height() * 2);
  // The close button sits at the end of the text, reached by scrolling.
  QQuickItem* close = FindItem(*dialog, QStringLiteral("CloseButton"));
  ASSERT_TRUE(close);
  // mapToScene gives the button's position in window coordinates, so a y beyond the window's
  // height means that it starts below the bottom edge.
  EXPECT_GT(close->mapToScene({0, 0}).y(), dialog->height());
  auto* flickable = qobject_cast<QQuickItem*>(scroll->property("contentItem").value<QObject*>());
  ASSERT_TRUE(flickable);
  // The furthest scroll position is the content height less the visible height: content of 1000 in
  // a view of 200 ends at 800.
  flickable->setProperty("contentY", flickable->property("contentHeight").toReal() - flickable->height());
  ASSERT_TRUE(WaitFor([&] { return close->mapToScene({0, 0}).y() < dialog->height(); }));
  dialog->close();
}

TEST_F(DialogsTest, ShortTextsWrapInsideTheWindow) {
  const QString words = QStringLiteral("word ").repeated(80);
  QQuickWindow* confirm = dialogs_.Confirm(&owner_, QStringLiteral("T"), words, [](bool) {});
  ASSERT_TRUE(Ready(confirm));
  QQuickItem* text = FindItem(*confirm, QStringLiteral("MessageText"));
  ASSERT_TRUE(text);
  // The text must leave at least 28 of the window's width free. In a window 420 wide it may take
  // up to 392.
  EXPECT_LE(text->width(), confirm->width() - 28);
  // Eighty words in a box of that width must fold into more than three lines. The wait gives the
  // layout time to settle.
  EXPECT_TRUE(WaitFor([text] { return text->property("lineCount").toInt() > 3; }));
  confirm->close();
}

TEST_F(DialogsTest, SizedAsDesignedAndCentredOnTheOwner) {
  struct Case {
    const char* name;
    // A function rather than a window pointer, so that a dialog opens when its row is reached
    // instead of all three opening together while the table is built.
    std::function<QQuickWindow*()> open;
    QSize size;
  };
  const Case cases[] = {
      {"message", [this] { return dialogs_.Message(&owner_, "t", "x", [] {}); }, QSize(460, 240)},
      {"confirm", [this] { return dialogs_.Confirm(&owner_, "t", "x", [](bool) {}); }, QSize(420, 190)},
      {"input", [this] { return dialogs_.Input(&owner_, "t", "p", "", false, [](std::optional<QString>) {}); },
       QSize(430, 175)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QQuickWindow* dialog = c.open();
    ASSERT_TRUE(Ready(dialog));
    EXPECT_EQ(dialog->size(), c.size);
    // The sum of the horizontal and vertical offsets between the two centres. The allowance of 2
    // absorbs integer rounding: one pixel off in both directions still passes.
    EXPECT_LE((dialog->geometry().center() - owner_.geometry().center()).manhattanLength(), 2);
    EXPECT_EQ(dialog->transientParent(), &owner_);
    EXPECT_EQ(dialog->modality(), Qt::WindowModal);
    EXPECT_FALSE(dialog->flags().testFlag(Qt::MSWindowsFixedSizeDialogHint));
    EXPECT_LT(dialog->minimumWidth(), c.size.width()) << "the user may make it smaller";
    EXPECT_GT(dialog->maximumWidth(), c.size.width()) << "and larger";
    dialog->close();
  }
}

TEST_F(DialogsTest, TheAnswerArrivesAfterTheWindowHasClosed) {
  std::optional<bool> answer;
  // Starts as true, the failing value, so the final check passes only if the callback ran and saw
  // the window hidden.
  bool visible_at_answer = true;
  // The callback reads dialog through a reference that is assigned when Confirm returns. It
  // therefore relies on the answer not arriving inside Confirm, and on the window object still
  // existing, though hidden, when the answer comes.
  QQuickWindow* dialog = dialogs_.Confirm(&owner_, QStringLiteral("t"), QStringLiteral("x"), [&](bool yes) {
    answer = yes;
    visible_at_answer = dialog->isVisible();
  });
  ASSERT_TRUE(Ready(dialog));
  QPointer<QQuickWindow> watched(dialog);
  dialog->close();
  // Checked straight after close() with no event processing in between, so an answer delivered
  // synchronously would show up here.
  EXPECT_FALSE(answer.has_value()) << "no answer from inside the close";
  ASSERT_TRUE(WaitFor([&answer] { return answer.has_value(); }));
  EXPECT_FALSE(*answer);
  EXPECT_FALSE(visible_at_answer);
  EXPECT_TRUE(WaitFor([&watched] { return watched.isNull(); })) << "the window is let go";
}

// A screen reader reads a message or a question as its window opens: the
// text is the description of a dialog (an alert for a message), and the
// keyboard starts on the button Enter presses, marked as focused.
TEST_F(DialogsTest, MessageAndQuestionReadTheirTextAndStartOnTheirButton) {
  struct Case {
    const char* name;
    std::function<QQuickWindow*()> open;
    QAccessible::Role role;
    const char* button;
  };
  const QString question = QStringLiteral("Delete channel \"Meeting room\"?");
  const Case cases[] = {
      {"message", [&] { return dialogs_.Message(&owner_, QStringLiteral("About"), question, [] {}); },
       QAccessible::AlertMessage, "CloseButton"},
      {"question", [&] { return dialogs_.Confirm(&owner_, QStringLiteral("Delete channel"), question, [](bool) {}); },
       QAccessible::Dialog, "AcceptButton"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QQuickWindow* dialog = c.open();
    ASSERT_TRUE(Ready(dialog));
    QAccessibleInterface* frame =
        QAccessible::queryAccessibleInterface(FindItem(*dialog, QStringLiteral("DialogFrame")));
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->role(), c.role);
    EXPECT_EQ(frame->text(QAccessible::Name), dialog->title());
    EXPECT_EQ(frame->text(QAccessible::Description), question);
    QQuickItem* button = FindItem(*dialog, QString::fromLatin1(c.button));
    ASSERT_TRUE(button);
    EXPECT_TRUE(WaitFor([button] { return button->hasActiveFocus(); }));
    // Qt Quick Controls sets visualFocus only when focus came for a keyboard reason such as Tab,
    // so having active focus alone wouldn't satisfy this.
    EXPECT_TRUE(button->property("visualFocus").toBool()) << "the focus is not shown";
    // The dialog lets itself go once closed.
    QPointer<QQuickWindow> shown(dialog);
    Press(*dialog, Qt::Key_Escape);
    // Either outcome ends the wait, a deleted window or a hidden one, and the null test comes
    // first so that a deleted window isn't asked for its visibility.
    ASSERT_TRUE(WaitFor([shown] { return !shown || !shown->isVisible(); }));
  }
}

}  // namespace
}  // namespace Quorvelle::App::Views
