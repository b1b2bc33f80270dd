// The styled components show outside text as the literal text, and our own
// menu headers without their access-key marks.
#include <gtest/gtest.h>

#include <QQuickItem>

#include "app/Views/tests/support/quick_test_support.h"

namespace Quorvelle::App::Themes {
namespace {

using Views::Testing::FindItem;
using Views::Testing::QuickTest;
using Views::Testing::VisitItems;

// The texts of every Text item under an item, checking each is plain text.
QStringList ShownTexts(QQuickItem* root) {
  // Texts come back in the order VisitItems reaches them, and the callers compare whole lists, so
  // an extra Text item inside a component fails the test as surely as a wrong text does.
  QStringList texts;
  VisitItems(root, [&](QQuickItem* item) {
    // The class is matched by name, which also takes in types derived from QQuickText without a
    // need for Qt's private header.
    const int format_index = item->metaObject()->indexOfProperty("textFormat");
    if (!item->inherits("QQuickText") || format_index < 0) return;
    EXPECT_EQ(item->property("textFormat").toInt(), 0) << "Text.PlainText in " << item->metaObject()->className();
    texts << item->property("text").toString();
  });
  return texts;
}

class ComponentsTest : public QuickTest {};

TEST_F(ComponentsTest, OutsideTextIsShownLiterally) {
  // Each text breaks under a different misreading: drawn as markup the first would lose its tags
  // and the last would become an image, "&amp;" would shrink to "&", and "R&D" taken as an access
  // key would lose its ampersand. The text property keeps its tags even when drawn as markup, so
  // that case is caught by the format check in ShownTexts, and stripped or escaped text by the
  // comparison.
  const QString hostile[] = {
      QStringLiteral("<b>x</b>"),
      QStringLiteral("R&D"),
      QStringLiteral("&amp;"),
      QStringLiteral("<img src=\"http://127.0.0.1:9/x\">"),
  };
  for (const QString& text : hostile) {
    SCOPED_TRACE(text.toStdString());
    QByteArray qml = R"(
import QtQuick
import Quorvelle
Window {
    required property string outside
    width: 600; height: 400
    Column {
        QvLabel { objectName: "Label"; text: outside }
        QvMutedLabel { objectName: "Muted"; text: outside }
        QvToolButton { objectName: "Tool"; text: outside }
        QvToolToggle { objectName: "Toggle"; text: outside }
        QvAccentButton { objectName: "Accent"; text: outside }
        QvDialogButton { objectName: "Dialog"; text: outside }
        QvCheckBox { objectName: "Check"; text: outside }
        QvTabBar { QvTabButton { objectName: "Tab"; label: outside } }
        QvComboBox { objectName: "Combo"; model: [outside] }
    }
}
)";
    QQmlComponent component(&engine_);
    component.setData(qml, QUrl(QStringLiteral("qrc:/fixture.qml")));
    // The text goes in as an initial property and is not pasted into the source, so its quotes and
    // brackets need no escaping. Creation fails if the required property gets no value.
    std::unique_ptr<QObject> object(component.createWithInitialProperties({{QStringLiteral("outside"), text}}));
    ASSERT_TRUE(object) << component.errorString().toStdString();
    auto* window = qobject_cast<QQuickWindow*>(object.get());
    ASSERT_TRUE(window);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    for (const char* name : {"Label", "Muted", "Tool", "Toggle", "Accent", "Dialog", "Check", "Tab"}) {
      QQuickItem* item = FindItem(*window, QString::fromLatin1(name));
      ASSERT_TRUE(item) << name;
      EXPECT_EQ(ShownTexts(item), QStringList{text}) << name;
    }
    // The combo box also shows its drop-down mark.
    QQuickItem* combo = FindItem(*window, QStringLiteral("Combo"));
    ASSERT_TRUE(combo);
    // The mark is visited before the text. The extra parentheses keep the macro from splitting its
    // argument at the comma inside the braces.
    EXPECT_EQ(ShownTexts(combo), (QStringList{QStringLiteral("\u25BE"), text}));
  }
}

TEST_F(ComponentsTest, MenuHeadersHideOnlyTheirAccessKeyMarks) {
  struct Case {
    const char* header;
    bool access_key_text;
    const char* shown;
  };
  // With the flag on, a single ampersand goes and a doubled one leaves one; with it off, "R&D"
  // keeps its ampersand.
  const Case cases[] = {
      {"&Connect...", true, "Connect..."},     {"E&xit", true, "Exit"},
      {"Fish && Chips", true, "Fish & Chips"}, {"R&D", false, "R&D"},
      {"<b>x</b>", false, "<b>x</b>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    QQmlComponent component(&engine_);
    component.setData(R"(
import QtQuick
import Quorvelle
QvMenuItem { width: 200; height: 30 }
)",
                      QUrl(QStringLiteral("qrc:/fixture.qml")));
    // No window is needed here: the item's texts are read from its properties, not from what is
    // drawn.
    std::unique_ptr<QObject> object(component.createWithInitialProperties(
        {{QStringLiteral("text"), QString::fromUtf8(c.header)}, {QStringLiteral("accessKeyText"), c.access_key_text}}));
    auto* item = qobject_cast<QQuickItem*>(object.get());
    ASSERT_TRUE(item) << component.errorString().toStdString();
    EXPECT_EQ(ShownTexts(item), QStringList{QString::fromUtf8(c.shown)});
  }
}

}  // namespace
}  // namespace Quorvelle::App::Themes
