// Push to talk from real key events: the application on an X server, keys
// pressed through the XTEST extension one key code at a time, as a keyboard
// sends them, and read by Qt's own X11 platform. Each side of a modifier
// must start transmitting only for its own name.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QTest>
#include <QWindow>
#include <memory>
#include <vector>

#include "app/Input/PushToTalk.h"
#include "app/Input/PushToTalkKey.h"
#include "app/Services/Settings/AppSettings.h"
#include "app/tests/app_test_environment.h"
#include "interop/NativeClient.h"
#include "interop/tests/fake_native_api.h"
#include "tests/qt_support/x_keyboard.h"

namespace {

using Quorvelle::App::Input::PushToTalk;
using Quorvelle::App::Services::AppSettings;
using Quorvelle::Interop::InputMode;
using Quorvelle::Interop::NativeClient;
using Quorvelle::Interop::Testing::Fake;
using Quorvelle::Interop::Testing::PushToTalkCalls;
namespace Keysym = Quorvelle::App::Input::Keysym;

struct SeenKey {
  QEvent::Type type;
  quint32 keysym;
};

// A window that keeps the native key of every key event it is given.
class KeyRecordingWindow : public QWindow {
 public:
  std::vector<SeenKey> seen;

 protected:
  void keyPressEvent(QKeyEvent* event) override { seen.push_back({event->type(), event->nativeVirtualKey()}); }
  void keyReleaseEvent(QKeyEvent* event) override { seen.push_back({event->type(), event->nativeVirtualKey()}); }
};

class PushToTalkKeysTest : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "needs an X server";
    ASSERT_TRUE(keyboard_.Ready()) << "no XTEST on the X server";
    AppSettings::Current() = AppSettings();
    AppSettings::Current().InputMode = InputMode::PushToTalk;
    client_ = NativeClient::Create();
    ASSERT_NE(client_, nullptr);
    filter_.SetClient(client_.get());
    filter_.SetMainWindow(&window_);
    window_.resize(200, 100);
    window_.show();
    window_.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window_)) << "the window never got the keyboard";
  }
  void TearDown() override { AppSettings::Current() = AppSettings(); }

  // Taps the key and waits until the window has seen its release, so the
  // filter has seen both events.
  void TapAndWait(quint32 keysym) {
    const size_t before = window_.seen.size();
    ASSERT_TRUE(keyboard_.Press(keysym) && keyboard_.Release(keysym)) << "no key for keysym " << std::hex << keysym;
    const bool released = QTest::qWaitFor(
        [&] {
          for (size_t i = before; i < window_.seen.size(); ++i) {
            if (window_.seen[i].type == QEvent::KeyRelease && window_.seen[i].keysym == keysym) return true;
          }
          return false;
        },
        10000);
    ASSERT_TRUE(released) << "the window never saw keysym " << std::hex << keysym << " let go";
  }

  Quorvelle::App::Services::Testing::AppTestEnvironment environment_;
  Quorvelle::Interop::Testing::ScopedFakeNative fake_;
  std::unique_ptr<NativeClient> client_;
  KeyRecordingWindow window_;
  PushToTalk filter_;
  qv::test::XKeyboard keyboard_;
};

TEST_F(PushToTalkKeysTest, EachSideOfAModifierTransmitsOnlyForItsOwnName) {
  struct Row {
    const char* name;
    const char* setting;
    quint32 pressed;
    std::vector<int> calls;
  };
  const Row rows[] = {
      {"left Control for LeftCtrl", "LeftCtrl", Keysym::kControlLeft, {1, 0}},
      {"right Control for LeftCtrl", "LeftCtrl", Keysym::kControlRight, {}},
      {"right Control for RightCtrl", "RightCtrl", Keysym::kControlRight, {1, 0}},
      {"left Control for RightCtrl", "RightCtrl", Keysym::kControlLeft, {}},
      {"left Shift for LeftShift", "LeftShift", Keysym::kShiftLeft, {1, 0}},
      {"right Shift for LeftShift", "LeftShift", Keysym::kShiftRight, {}},
      {"right Shift for RightShift", "RightShift", Keysym::kShiftRight, {1, 0}},
      {"left Alt for LeftAlt", "LeftAlt", Keysym::kAltLeft, {1, 0}},
      {"right Alt for LeftAlt", "LeftAlt", Keysym::kAltRight, {}},
      {"right Alt for RightAlt", "RightAlt", Keysym::kAltRight, {1, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    AppSettings::Current().PushToTalkKey = QString::fromUtf8(row.setting);
    Fake().setter_calls.clear();
    TapAndWait(row.pressed);
    EXPECT_EQ(PushToTalkCalls(), row.calls);
    EXPECT_FALSE(filter_.Held());
  }
}

}  // namespace
