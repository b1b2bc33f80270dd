// The text field's caret blinks after each key, click or focus and then stays
// lit, so a focused box left alone draws no frames.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQuickItem>
#include <QStyleHints>

#include "app/Views/tests/support/quick_test_support.h"

namespace Quorvelle::App::Themes {
namespace {

using Views::Testing::FindItem;
using Views::Testing::QuickTest;

class TextFieldCaretTest : public QuickTest {
 protected:
  // A short flash time keeps the blinking spell to about a second.
  TextFieldCaretTest() : flash_time_(QGuiApplication::styleHints()->cursorFlashTime()) {
    QGuiApplication::styleHints()->setCursorFlashTime(100);
  }
  ~TextFieldCaretTest() override { QGuiApplication::styleHints()->setCursorFlashTime(flash_time_); }

  int flash_time_;
};

TEST_F(TextFieldCaretTest, BlinksAfterAKeyThenStaysLit) {
  QQmlComponent component(&engine_);
  component.setData(R"(
import QtQuick
import Quorvelle
Window {
    width: 300; height: 100
    QvTextField { objectName: "Field"; width: 200 }
}
)",
                    QUrl(QStringLiteral("qrc:/fixture.qml")));
  std::unique_ptr<QObject> object(component.create());
  ASSERT_TRUE(object) << component.errorString().toStdString();
  auto* window = qobject_cast<QQuickWindow*>(object.get());
  ASSERT_TRUE(window);
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  QQuickItem* field = FindItem(*window, QStringLiteral("Field"));
  ASSERT_TRUE(field);
  field->forceActiveFocus();

  QQuickItem* caret = FindItem(*window, QStringLiteral("Caret"));
  ASSERT_TRUE(caret) << "the field draws no caret of its own";
  EXPECT_TRUE(caret->isVisible());
  EXPECT_TRUE(caret->property("blinking").toBool()) << "focus did not start the blinking";
  ASSERT_TRUE(QTest::qWaitFor([&] { return !caret->property("blinking").toBool(); }, 10000))
      << "the caret blinks for ever";
  EXPECT_TRUE(caret->isVisible());
  EXPECT_EQ(caret->opacity(), 1.0) << "the caret settled dark";

  QTest::keyClick(window, Qt::Key_A);
  EXPECT_EQ(field->property("text").toString(), QStringLiteral("a"));
  EXPECT_TRUE(caret->property("blinking").toBool()) << "a key did not wake the caret";
}

}  // namespace
}  // namespace Quorvelle::App::Themes
