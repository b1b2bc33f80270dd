// The text field's caret blinks after each key, click or focus and then stays
// lit, so a focused box left alone draws no frames. The blink runs on Qt
// Quick's animation clock, which the test drives by hand: ten seconds of
// blinking take no real time, and each half period is looked at once.
#include <gtest/gtest.h>

#include <QAbstractAnimation>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QQuickItem>
#include <QStyleHints>

#include "app/Views/tests/support/quick_test_support.h"

namespace Quorvelle::App::Themes {
namespace {

using Views::Testing::FindItem;
using Views::Testing::QuickTest;

// Qt Quick's animations and timers (a QML Timer is one) advance only when
// told, by the milliseconds told. A timer's trigger is a posted event, handed
// out before Advance returns.
class ManualAnimationClock : public QAnimationDriver {
 public:
  ManualAnimationClock() { install(); }
  ~ManualAnimationClock() override { uninstall(); }
  ManualAnimationClock(const ManualAnimationClock&) = delete;
  ManualAnimationClock& operator=(const ManualAnimationClock&) = delete;

  qint64 elapsed() const override { return now_ms_; }
  void Advance(qint64 ms) {
    now_ms_ += ms;
    advance();
    QCoreApplication::sendPostedEvents();
  }

 private:
  qint64 now_ms_ = 0;
};

class TextFieldCaretTest : public QuickTest {
 protected:
  // The usual flash time of a second: the caret changes every half second.
  TextFieldCaretTest() : flash_time_(QGuiApplication::styleHints()->cursorFlashTime()) {
    QGuiApplication::styleHints()->setCursorFlashTime(1000);
  }
  ~TextFieldCaretTest() override { QGuiApplication::styleHints()->setCursorFlashTime(flash_time_); }

  int flash_time_;
};

TEST_F(TextFieldCaretTest, BlinksForTenSecondsAfterAKeyThenStaysLit) {
  ManualAnimationClock clock;
  // While only timers run, Qt times them with a timer of its own in real
  // time; one running animation keeps its animation clock, the test's, in
  // charge of them.
  auto window = ShowQml(R"(
import QtQuick
import Quorvelle
Window {
    width: 300; height: 100
    QvTextField { objectName: "Field"; width: 200 }
    Item { NumberAnimation on x { from: 0; to: 1; duration: 1000; loops: Animation.Infinite } }
}
)");
  ASSERT_TRUE(window);
  QQuickItem* field = FindItem(*window, QStringLiteral("Field"));
  ASSERT_TRUE(field);
  field->forceActiveFocus();
  // Timers and animations join the clock through a posted call.
  QCoreApplication::sendPostedEvents();

  QQuickItem* caret = FindItem(*window, QStringLiteral("Caret"));
  ASSERT_TRUE(caret) << "the field draws no caret of its own";
  EXPECT_TRUE(caret->isVisible());
  ASSERT_TRUE(caret->property("blinking").toBool()) << "focus did not start the blinking";
  ASSERT_TRUE(clock.isRunning()) << "the blink does not run on Qt Quick's animation clock";

  // Looked at in the middle of each half second: lit, dark, lit... for ten
  // seconds, then lit for good.
  const auto expect_half_periods = [&](int count) {
    clock.Advance(250);
    for (int half = 0; half < count; ++half) {
      const bool still_blinking = half < 20;
      const qreal lit = still_blinking && half % 2 == 1 ? 0.0 : 1.0;
      EXPECT_EQ(caret->opacity(), lit) << "at " << 250 + half * 500 << " ms";
      EXPECT_EQ(caret->property("blinking").toBool(), still_blinking) << "at " << 250 + half * 500 << " ms";
      clock.Advance(500);
    }
  };
  expect_half_periods(24);
  EXPECT_TRUE(caret->isVisible());

  // A key wakes it: lit at once, dark half a second later.
  QTest::keyClick(window.get(), Qt::Key_A);
  EXPECT_EQ(field->property("text").toString(), QStringLiteral("a"));
  EXPECT_TRUE(caret->property("blinking").toBool()) << "a key did not wake the caret";
  EXPECT_EQ(caret->opacity(), 1.0);
  expect_half_periods(22);
}

}  // namespace
}  // namespace Quorvelle::App::Themes
