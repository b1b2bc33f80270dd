// What a screen reader is told about the styled controls: each named as
// labelled, disabled while greyed, the real range of sliders and number
// boxes, menu entries read as entries with their access key and without its
// mark, and the change a text box went through.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QQuickItem>

#include "app/Themes/AccessibleEvents.h"
#include "app/Views/tests/support/quick_test_support.h"

namespace Quorvelle::App::Themes {
namespace {

using Views::Testing::FindItem;
using Views::Testing::QuickTest;
using Views::Testing::WaitFor;

// Accessibility on, as it is once a screen reader is listening.
class AccessibleControlsTest : public QuickTest {
 protected:
  // This static hides the base's one, and googletest calls only the one it finds on the fixture,
  // so the base setup has to be called by hand.
  static void SetUpTestSuite() {
    QuickTest::SetUpTestSuite();
    QAccessible::setActive(true);
  }

  // A missing item is recorded as a failure here and returned as null, so that the toolkit is not
  // asked about a null object and the test can stop on its own ASSERT. EXPECT is used because
  // ASSERT can only stand in a function returning void.
  static QAccessibleInterface* Read(QQuickItem* item) {
    EXPECT_TRUE(item);
    return item ? QAccessible::queryAccessibleInterface(item) : nullptr;
  }
};

// Binds five controls and a menu entry to one window property, then reads each of them with that
// property true and false.
TEST_F(AccessibleControlsTest, GreyedControlsReadAsDisabledAndUsableOnesAsEnabled) {
  auto window = ShowQml(R"(
import QtQuick
import Quorvelle
Window {
    property bool usable: true
    width: 600; height: 400
    Column {
        QvToolButton { objectName: "Tool"; text: "Disconnect"; enabled: usable }
        QvToolToggle { objectName: "Toggle"; text: "Away"; enabled: usable }
        QvAccentButton { objectName: "Accent"; text: "Send"; enabled: usable }
        QvDialogButton { objectName: "Dialog"; text: "Save"; enabled: usable }
        QvCheckBox { objectName: "Check"; text: "Show timestamps"; enabled: usable }
    }
    QvMenu {
        QvMenuItem { objectName: "MenuItem"; text: "Kick"; accessKeyText: false; enabled: usable }
    }
}
)");
  ASSERT_TRUE(window);
  // The same window goes from usable to greyed, so the second pass also shows that the state
  // follows a live change and is not fixed when the control is first read.
  for (const bool usable : {true, false}) {
    window->setProperty("usable", usable);
    for (const char* name : {"Tool", "Toggle", "Accent", "Dialog", "Check", "MenuItem"}) {
      SCOPED_TRACE(std::string(name) + (usable ? " usable" : " greyed"));
      // A closed menu's items are not under the window's content.
      QAccessibleInterface* control = Read(window->findChild<QQuickItem*>(QString::fromLatin1(name)));
      ASSERT_TRUE(control);
      EXPECT_EQ(control->state().disabled, !usable);
      // Checked in both passes: a greyed control must still say what it is, even though it offers
      // no action.
      EXPECT_FALSE(control->text(QAccessible::Name).isEmpty());
      ASSERT_TRUE(control->actionInterface());
      // A greyed control offers nothing to do.
      EXPECT_EQ(control->actionInterface()->actionNames().isEmpty(), !usable);
    }
  }
}

// Drives the controls only through the action interface, with no mouse or key event, which is how
// assistive software operates them.
TEST_F(AccessibleControlsTest, PressingThroughTheReaderClicksAndToggles) {
  auto window = ShowQml(R"(
import QtQuick
import Quorvelle
Window {
    property int clicks: 0
    width: 600; height: 400
    Column {
        QvToolButton { objectName: "Tool"; text: "Connect"; onClicked: clicks += 1 }
        QvToolToggle { objectName: "Toggle"; text: "Away" }
    }
}
)");
  ASSERT_TRUE(window);
  QAccessibleInterface* tool = Read(FindItem(*window, QStringLiteral("Tool")));
  ASSERT_TRUE(tool && tool->actionInterface());
  // The click count is read straight after this call without waiting, so the press has to run
  // onClicked before doAction returns.
  tool->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(window->property("clicks").toInt(), 1);

  QAccessibleInterface* toggle = Read(FindItem(*window, QStringLiteral("Toggle")));
  ASSERT_TRUE(toggle && toggle->actionInterface());
  EXPECT_TRUE(toggle->state().checkable);
  EXPECT_FALSE(toggle->state().checked);
  // The toggle starts unchecked, so one toggle action must leave it checked. The state is asked
  // for again through the same interface pointer, which therefore has to report the item's present
  // state.
  toggle->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_TRUE(toggle->state().checked);
}

// The three ranges differ on purpose in kind: 1.5 between 0 and 2 would lose its half if it passed
// through an integer, -40 between -60 and -5 lies wholly below zero, and 9987 needs the limit of
// 65535 rather than a default one.
TEST_F(AccessibleControlsTest, SlidersAndNumberBoxesReportTheirRealRange) {
  auto window = ShowQml(R"(
import QtQuick
import Quorvelle
Window {
    width: 600; height: 400
    Column {
        QvSlider { objectName: "Volume"; from: 0; to: 2; value: 1.5 }
        QvSlider { objectName: "Threshold"; from: -60; to: -5; stepSize: 1; value: -40 }
        QvSpinBox { objectName: "Port"; from: 0; to: 65535; value: 9987 }
    }
}
)");
  ASSERT_TRUE(window);
  struct Case {
    const char* name;
    double minimum;
    double maximum;
    double value;
  };
  const Case cases[] = {{"Volume", 0, 2, 1.5}, {"Threshold", -60, -5, -40}, {"Port", 0, 65535, 9987}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QAccessibleInterface* control = Read(FindItem(*window, QString::fromLatin1(c.name)));
    ASSERT_TRUE(control);
    // Null when an accessible object has no value to report, so it is asserted before the range is
    // read.
    QAccessibleValueInterface* value = control->valueInterface();
    ASSERT_TRUE(value);
    // The interface returns QVariants; converting each to double lets the sliders and the number
    // box share one comparison.
    EXPECT_DOUBLE_EQ(value->minimumValue().toDouble(), c.minimum);
    EXPECT_DOUBLE_EQ(value->maximumValue().toDouble(), c.maximum);
    EXPECT_DOUBLE_EQ(value->currentValue().toDouble(), c.value);
  }
}

TEST_F(AccessibleControlsTest, MenuEntriesReadAsEntriesWithTheirAccessKey) {
  auto window = ShowQml(R"(
import QtQuick
import Quorvelle
Window {
    width: 600; height: 400
    QvMenuBar {
        QvMenu {
            title: "&Connections"
            QvMenuItem { objectName: "Exit"; text: "E&xit" }
            QvMenuItem { objectName: "Outside"; text: "R&D"; accessKeyText: false }
        }
    }
}
)");
  ASSERT_TRUE(window);
  // The menu bar makes this entry itself from the QvMenu, so there is no objectName to look it up
  // by. The first item of the toolkit's menu bar class is taken; if there is none, the pointer
  // stays null and Read reports it.
  QQuickItem* bar_entry = nullptr;
  Views::Testing::VisitItems(window->contentItem(), [&](QQuickItem* item) {
    if (!bar_entry && item->inherits("QQuickMenuBarItem")) bar_entry = item;
  });
  QAccessibleInterface* entry = Read(bar_entry);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->role(), QAccessible::MenuItem);
  // The title "&Connections" yields both answers: the name loses the mark, and the letter after it
  // becomes the key. In the bar that key is pressed with Alt, hence "Alt+C".
  EXPECT_EQ(entry->text(QAccessible::Name), QStringLiteral("Connections"));
  EXPECT_EQ(entry->text(QAccessible::Accelerator), QStringLiteral("Alt+C"));
  ASSERT_TRUE(entry->actionInterface());
  EXPECT_EQ(entry->actionInterface()->keyBindingsForAction(QAccessibleActionInterface::pressAction()),
            QStringList{QStringLiteral("Alt+C")});

  // The items of a closed menu exist without a window of their own to be
  // shown in; what they are called does not depend on that.
  struct Case {
    const char* name;
    QString read;
    QString key;
  };
  // Inside a menu the key is the letter alone: "E&xit" reads as "Exit" with "X". With
  // accessKeyText false the ampersand is ordinary text, so "R&D" stays whole and has no key. The
  // null QString expected there compares equal to any empty string.
  const Case cases[] = {{"Exit", QStringLiteral("Exit"), QStringLiteral("X")},
                        {"Outside", QStringLiteral("R&D"), QString()}};
  QObject* menu_item = nullptr;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Searched by QObject parentage from the window, since the visual tree under the content item
    // does not hold the entries of a closed menu.
    menu_item = window->findChild<QObject*>(QString::fromLatin1(c.name));
    ASSERT_TRUE(menu_item);
    QAccessibleInterface* item = QAccessible::queryAccessibleInterface(menu_item);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->text(QAccessible::Name), c.read);
    EXPECT_EQ(item->text(QAccessible::Accelerator), c.key);
  }
}

// (That the reader is told of each change, and is put back on the drop-down
// as its list closes, is read under X: offscreen, Qt tells no one.)
TEST_F(AccessibleControlsTest, ADropDownReadsItsChoiceAndItsOpenListReadsItsEntries) {
  auto window = ShowQml(R"(
import QtQuick
import Quorvelle
Window {
    width: 600; height: 400
    QvComboBox {
        objectName: "Transmission"
        label: "Transmission"
        model: ["Voice activation", "Push to talk", "Always transmit"]
    }
    QvComboBox {
        objectName: "Unpicked"
        label: "Bookmark"
        placeholderText: "Choose a bookmark"
        currentIndex: -1
        model: ["Home"]
    }
}
)");
  ASSERT_TRUE(window);
  QQuickItem* box = FindItem(*window, QStringLiteral("Transmission"));
  ASSERT_TRUE(box);
  // Key clicks below are sent to the window, which passes them to its focused item, so the
  // drop-down must have the focus before the first of them.
  window->requestActivate();
  box->forceActiveFocus(Qt::TabFocusReason);
  QAccessibleInterface* read = Read(box);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->role(), QAccessible::ComboBox);
  // The name joins the label and the current choice with a comma, so both are read out. In the
  // second box currentIndex is -1 and the placeholder takes the place of the choice.
  EXPECT_EQ(read->text(QAccessible::Name), QStringLiteral("Transmission, Voice activation"));
  EXPECT_EQ(Read(FindItem(*window, QStringLiteral("Unpicked")))->text(QAccessible::Name),
            QStringLiteral("Bookmark, Choose a bookmark"));

  // Down on the closed drop-down picks the next choice, which it reads.
  QTest::keyClick(window.get(), Qt::Key_Down);
  EXPECT_EQ(box->property("currentIndex").toInt(), 1);
  EXPECT_EQ(read->text(QAccessible::Name), QStringLiteral("Transmission, Push to talk"));

  // Open, the list is a list of entries named by their text, the chosen
  // one selected.
  QTest::keyClick(window.get(), Qt::Key_Space);
  QObject* popup = box->property("popup").value<QObject*>();
  ASSERT_TRUE(popup);
  // "opened" turns true only once the enter transition has finished, whereas "visible" is already
  // true while it runs. The list is looked up after that.
  ASSERT_TRUE(WaitFor([&] { return popup->property("opened").toBool(); }));
  QQuickItem* list = FindItem(*window, QStringLiteral("Choices"));
  ASSERT_TRUE(list);
  QAccessibleInterface* choices = Read(list);
  ASSERT_TRUE(choices);
  EXPECT_EQ(choices->role(), QAccessible::List);
  EXPECT_EQ(choices->text(QAccessible::Name), QStringLiteral("Transmission"));
  // Collects the entry names in child order, passing over null children and those with another
  // role, so that only list entries are compared with the model.
  const auto entries = [&](bool selectedOnly) {
    QStringList names;
    for (int i = 0; i < choices->childCount(); ++i) {
      QAccessibleInterface* entry = choices->child(i);
      if (entry && entry->role() == QAccessible::ListItem && (!selectedOnly || entry->state().selected)) {
        names << entry->text(QAccessible::Name);
      }
    }
    return names;
  };
  EXPECT_EQ(entries(false), QStringList({"Voice activation", "Push to talk", "Always transmit"}));
  // The earlier Down on the closed box moved the choice from index 0 to 1, so that entry alone
  // must be marked as selected.
  EXPECT_EQ(entries(true), QStringList({"Push to talk"}));

  // Escape closes the list without a choice; Enter on another entry picks it.
  QTest::keyClick(window.get(), Qt::Key_Down);
  // The Down before this moved only the highlight to the third entry. Escape must discard it, so
  // the box still reads "Push to talk".
  QTest::keyClick(window.get(), Qt::Key_Escape);
  // Closing is awaited through "visible", which stays true until the exit transition is over; the
  // next Space is then sent to a closed drop-down.
  ASSERT_TRUE(WaitFor([&] { return !popup->property("visible").toBool(); }));
  EXPECT_EQ(read->text(QAccessible::Name), QStringLiteral("Transmission, Push to talk"));
  QTest::keyClick(window.get(), Qt::Key_Space);
  ASSERT_TRUE(WaitFor([&] { return popup->property("opened").toBool(); }));
  // From the current choice at index 1, one Down highlights index 2, and Return makes it the
  // choice.
  QTest::keyClick(window.get(), Qt::Key_Down);
  QTest::keyClick(window.get(), Qt::Key_Return);
  ASSERT_TRUE(WaitFor([&] { return !popup->property("visible").toBool(); }));
  EXPECT_EQ(read->text(QAccessible::Name), QStringLiteral("Transmission, Always transmit"));
}

// A plain TEST without the fixture, because Between is a static function of two strings and needs
// neither a window nor active accessibility.
TEST(AccessibleTextChangeTest, TheOneRunThatDiffersIsTold) {
  struct Case {
    const char* name;
    QString before;
    QString after;
    qsizetype position;
    QString removed;
    QString inserted;
  };
  // The cases cover insertion, removal and replacement, with an empty text on either side. For
  // "say hi now" to "say yo now" the common prefix is 4 characters and the common suffix " now" is
  // 4 more, leaving 10 - 4 - 4 = 2 characters at position 4: "hi" out, "yo" in.
  const Case cases[] = {
      {"typed at the end", QStringLiteral("hel"), QStringLiteral("hell"), 3, QString(), QStringLiteral("l")},
      {"typed in the middle", QStringLiteral("hllo"), QStringLiteral("hello"), 1, QString(), QStringLiteral("e")},
      {"a doubled letter typed", QStringLiteral("helo"), QStringLiteral("hello"), 3, QString(), QStringLiteral("l")},
      {"backspace", QStringLiteral("hello"), QStringLiteral("hell"), 4, QStringLiteral("o"), QString()},
      {"cleared after sending", QStringLiteral("hi"), QString(), 0, QStringLiteral("hi"), QString()},
      {"set from empty", QString(), QStringLiteral("alice"), 0, QString(), QStringLiteral("alice")},
      {"a word replaced", QStringLiteral("say hi now"), QStringLiteral("say yo now"), 4, QStringLiteral("hi"),
       QStringLiteral("yo")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const AccessibleEvents::Change change = AccessibleEvents::Between(c.before, c.after);
    EXPECT_EQ(change.position, c.position);
    EXPECT_EQ(change.removed, c.removed);
    EXPECT_EQ(change.inserted, c.inserted);
    // Applying the change to the old text gives the new one.
    QString applied = c.before;
    // One replace serves all kinds of change: a removed length of 0 makes it an insertion, and an
    // empty inserted text makes it a deletion. This checks that the three fields agree with each
    // other, apart from the expected values in the table.
    applied.replace(change.position, change.removed.size(), change.inserted);
    EXPECT_EQ(applied, c.after);
  }
}

}  // namespace
}  // namespace Quorvelle::App::Themes
