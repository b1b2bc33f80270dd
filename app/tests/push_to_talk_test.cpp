// Push to talk: which settings name which key, which key events count, and
// what the application-wide filter tells the engine. Key events are built by
// hand because they must carry the native key that tells the sides apart.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QTest>
#include <QWindow>
#include <vector>

#include "app/Input/PushToTalk.h"
#include "app/Input/PushToTalkKey.h"
#include "app/Services/Settings/AppSettings.h"
#include "app/tests/app_test_environment.h"
#include "interop/NativeClient.h"
#include "interop/tests/fake_native_api.h"

namespace {

using Quorvelle::App::Input::KeyEventIs;
using Quorvelle::App::Input::ParsePushToTalkKey;
using Quorvelle::App::Input::PushToTalk;
using Quorvelle::App::Services::AppSettings;
using Quorvelle::Interop::InputMode;
using Quorvelle::Interop::NativeClient;
namespace Keysym = Quorvelle::App::Input::Keysym;

// The table pins both ends of each run of key numbers, so a shifted entry shows up: A to Z is 44
// to 69 (44 + 25), D0 to D9 is 34 to 43, F1 to F24 is 90 to 113. Two names may share a number, as
// Enter and Return do with 6.
TEST(PushToTalkKeyTest, NamesAndNumbersParseExactly) {
  struct Row {
    const char* text;
    // No value means the text must not parse at all, which differs from parsing to some default
    // key.
    std::optional<int> number;
  };
  // Numbers and names follow different rules for spaces: " 118 " gives 118, while " LeftCtrl"
  // gives nothing. A number must also belong to a key, so "0", "999" and "-118" fail although they
  // are well-formed integers.
  const Row rows[] = {
      {"LeftCtrl", 118},
      {"RightCtrl", 119},
      {"LeftShift", 116},
      {"RightAlt", 121},
      {"Enter", 6},
      {"Return", 6},
      {"Space", 18},
      {"A", 44},
      {"Z", 69},
      {"D0", 34},
      {"D9", 43},
      {"NumPad0", 74},
      {"NumPad9", 83},
      {"F1", 90},
      {"F24", 113},
      {"OemTilde", 146},
      {"Oem3", 146},
      {"118", 118},
      {" 118 ", 118},
      {"+18", 18},
      // Names are case-sensitive; outside the table nothing parses.
      {"leftctrl", std::nullopt},
      {"LEFTCTRL", std::nullopt},
      {"LeftControl", std::nullopt},
      {"None", std::nullopt},
      {"0", std::nullopt},
      {"999", std::nullopt},
      {"-118", std::nullopt},
      {"F25", std::nullopt},
      {"F0", std::nullopt},
      {"D10", std::nullopt},
      {"a", std::nullopt},
      {"", std::nullopt},
      {" LeftCtrl", std::nullopt},
      {"118x", std::nullopt},
  };
  for (const Row& row : rows) {
    // The text is quoted in the message so that the empty row and the rows with spaces can be
    // recognised in a failure.
    EXPECT_EQ(ParsePushToTalkKey(QString::fromUtf8(row.text)), row.number) << "'" << row.text << "'";
  }
}

// The native key goes in as the native virtual key; the scan code before it and the native
// modifiers after it stay 0. Code that tells left from right by the scan code would see no
// difference in these events.
QKeyEvent Key(QEvent::Type type, int qtKey, quint32 nativeKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
              bool autoRepeat = false) {
  return QKeyEvent(type, qtKey, modifiers, 0, nativeKey, 0, QString(), autoRepeat);
}

TEST(PushToTalkKeyTest, EventsMatchTheirKeyAndSideOnly) {
  struct Row {
    const char* name;
    int qtKey;
    quint32 nativeKey;
    Qt::KeyboardModifiers modifiers;
    bool matches;
  };
  // The Qt key alone is often not enough. Key_0 stands for both D0 and NumPad0, and Key_Plus for
  // both Add and OemPlus, so those rows differ in native key and keypad modifier. Key_Control with
  // native key 0 has no known side and must match neither. Enter is the lenient case: it accepts
  // the main key and the keypad one.
  const Row rows[] = {
      {"LeftCtrl", Qt::Key_Control, Keysym::kControlLeft, Qt::ControlModifier, true},
      {"LeftCtrl", Qt::Key_Control, Keysym::kControlRight, Qt::ControlModifier, false},
      {"LeftCtrl", Qt::Key_Control, 0, Qt::ControlModifier, false},
      {"RightCtrl", Qt::Key_Control, Keysym::kControlRight, Qt::ControlModifier, true},
      {"LeftShift", Qt::Key_Shift, Keysym::kShiftLeft, Qt::ShiftModifier, true},
      {"RightShift", Qt::Key_Shift, Keysym::kShiftLeft, Qt::ShiftModifier, false},
      {"LeftAlt", Qt::Key_Alt, Keysym::kAltLeft, Qt::AltModifier, true},
      {"RightAlt", Qt::Key_AltGr, 0xfe03, Qt::NoModifier, true},
      {"LWin", Qt::Key_Meta, Keysym::kSuperLeft, Qt::MetaModifier, true},
      {"RWin", Qt::Key_Meta, Keysym::kSuperLeft, Qt::MetaModifier, false},
      {"LeftCtrl", Qt::Key_Shift, Keysym::kShiftLeft, Qt::ShiftModifier, false},
      {"A", Qt::Key_A, 'a', Qt::NoModifier, true},
      {"A", Qt::Key_A, 'A', Qt::ShiftModifier, true},
      {"D0", Qt::Key_0, '0', Qt::NoModifier, true},
      {"D0", Qt::Key_0, 0xffb0, Qt::KeypadModifier, false},
      {"NumPad0", Qt::Key_0, 0xffb0, Qt::KeypadModifier, true},
      {"NumPad0", Qt::Key_0, '0', Qt::NoModifier, false},
      {"Enter", Qt::Key_Return, 0xff0d, Qt::NoModifier, true},
      {"Enter", Qt::Key_Enter, 0xff8d, Qt::KeypadModifier, true},
      {"Add", Qt::Key_Plus, 0xffab, Qt::KeypadModifier, true},
      {"Add", Qt::Key_Plus, '+', Qt::ShiftModifier, false},
      {"OemPlus", Qt::Key_Plus, '+', Qt::ShiftModifier, true},
      {"F12", Qt::Key_F12, 0xffc9, Qt::NoModifier, true},
      {"F12", Qt::Key_F11, 0xffc8, Qt::NoModifier, false},
  };
  for (const Row& row : rows) {
    const QKeyEvent event = Key(QEvent::KeyPress, row.qtKey, row.nativeKey, row.modifiers);
    const std::optional<int> number = ParsePushToTalkKey(QString::fromUtf8(row.name));
    // Must be fatal, because the next check dereferences the optional.
    ASSERT_TRUE(number) << row.name;
    EXPECT_EQ(KeyEventIs(*number, event), row.matches)
        << row.name << " against Qt key " << Qt::hex << row.qtKey << " native " << row.nativeKey;
  }
}

// A window that keeps the key events it was given, to show that the filter
// lets every one through.
class KeyRecordingWindow : public QWindow {
 public:
  // Kept in order of arrival. The auto-repeat mark is not stored, so a repeated press looks the
  // same as a first one here.
  std::vector<std::pair<QEvent::Type, int>> received;

 protected:
  void keyPressEvent(QKeyEvent* event) override { received.emplace_back(event->type(), event->key()); }
  void keyReleaseEvent(QKeyEvent* event) override { received.emplace_back(event->type(), event->key()); }
};

using Quorvelle::Interop::Testing::Fake;
using Quorvelle::Interop::Testing::PushToTalkCalls;

class PushToTalkFilterTest : public ::testing::Test {
 public:
  void SetUp() override {
    // The settings are shared by the whole process, so each test starts from defaults. The reset
    // has to precede the mode, which it would otherwise overwrite. Tests that set no key of their
    // own rely on the default key being left Control.
    AppSettings::Current() = AppSettings();
    AppSettings::Current().InputMode = InputMode::PushToTalk;
    client_ = NativeClient::Create();
    ASSERT_NE(client_, nullptr);
    // The filter gets a plain pointer; client_ keeps the ownership.
    filter_.SetClient(client_.get());
    filter_.SetMainWindow(&window_);
    window_.show();
  }
  void TearDown() override { AppSettings::Current() = AppSettings(); }

  // sendEvent delivers before it returns, so a test can check the calls straight away without
  // running an event loop, and the event can live on the stack. No modifiers are set, so a Control
  // press must count without ControlModifier.
  void Send(QEvent::Type type, int qtKey, quint32 nativeKey, bool autoRepeat = false) {
    QKeyEvent event = Key(type, qtKey, nativeKey, Qt::NoModifier, autoRepeat);
    QCoreApplication::sendEvent(&window_, &event);
  }
  void Press(quint32 nativeKey = Keysym::kControlLeft) { Send(QEvent::KeyPress, Qt::Key_Control, nativeKey); }
  void Release(quint32 nativeKey = Keysym::kControlLeft) { Send(QEvent::KeyRelease, Qt::Key_Control, nativeKey); }
  // X11 repeats a held key as release-and-press pairs, both marked.
  void Repeat(quint32 nativeKey = Keysym::kControlLeft) {
    Send(QEvent::KeyRelease, Qt::Key_Control, nativeKey, true);
    Send(QEvent::KeyPress, Qt::Key_Control, nativeKey, true);
  }

  // The order of these members matters, as they are destroyed in reverse: the filter goes first,
  // while the window and client it points to still exist, and the client goes before the fake
  // native layer it was created on.
  Quorvelle::App::Services::Testing::AppTestEnvironment environment_;
  Quorvelle::Interop::Testing::ScopedFakeNative fake_;
  std::unique_ptr<NativeClient> client_;
  KeyRecordingWindow window_;
  PushToTalk filter_;
};

TEST_F(PushToTalkFilterTest, KeySequencesTellTheEngineOncePerPressAndRelease) {
  struct Row {
    const char* name;
    const char* key;
    InputMode mode;
    // Takes the fixture itself, not the class that TEST_F derives from it. The lambdas reach its
    // members through that type, which is why the fixture's members are public and not protected.
    std::function<void(PushToTalkFilterTest&)> play;
    // The values told to the engine in order: 1 when transmitting starts, 0 when it stops.
    std::vector<int> calls;
  };
  const Row rows[] = {
      {"left Control held with repeats",
       "LeftCtrl",
       InputMode::PushToTalk,
       [](PushToTalkFilterTest& t) {
         t.Press();
         // Three repeats add six marked events between the real press and release, so eight events
         // must yield just two calls.
         for (int i = 0; i < 3; ++i) t.Repeat();
         t.Release();
       },
       {1, 0}},
      {"right Control",
       "LeftCtrl",
       InputMode::PushToTalk,
       [](PushToTalkFilterTest& t) {
         t.Press(Keysym::kControlRight);
         t.Release(Keysym::kControlRight);
       },
       {}},
      {"by its number",
       "118",
       InputMode::PushToTalk,
       [](PushToTalkFilterTest& t) {
         t.Press();
         t.Release();
       },
       {1, 0}},
      {"wrong letter case",
       "leftctrl",
       InputMode::PushToTalk,
       [](PushToTalkFilterTest& t) {
         t.Press();
         t.Release();
       },
       {}},
      {"unknown name",
       "Nope",
       InputMode::PushToTalk,
       [](PushToTalkFilterTest& t) {
         t.Press();
         t.Release();
       },
       {}},
      {"voice activation",
       "LeftCtrl",
       InputMode::VoiceActivation,
       [](PushToTalkFilterTest& t) {
         t.Press();
         t.Release();
       },
       {}},
      {"continuous",
       "LeftCtrl",
       InputMode::Continuous,
       [](PushToTalkFilterTest& t) {
         t.Press();
         t.Release();
       },
       {}},
      {"mode changed while held",
       "LeftCtrl",
       InputMode::PushToTalk,
       [](PushToTalkFilterTest& t) {
         t.Press();
         // The stop must not depend on the current mode. If the release were ignored after the
         // change, the engine would be left transmitting.
         AppSettings::Current().InputMode = InputMode::VoiceActivation;
         t.Release();
       },
       {1, 0}},
      {"a second press after the release",
       "LeftCtrl",
       InputMode::PushToTalk,
       [](PushToTalkFilterTest& t) {
         t.Press();
         t.Release();
         t.Press();
         t.Release();
       },
       {1, 0, 1, 0}},
      {"another key released while held",
       "LeftCtrl",
       InputMode::PushToTalk,
       [](PushToTalkFilterTest& t) {
         t.Press();
         // Only the release of the held key may stop transmitting, so the list ends at 1 and this
         // row leaves the key held.
         t.Send(QEvent::KeyPress, Qt::Key_A, 'a');
         t.Send(QEvent::KeyRelease, Qt::Key_A, 'a');
       },
       {1}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Ends any hold left by an earlier row. This comes before the recorded calls are cleared, so
    // that a stop told here is not counted against the new row.
    filter_.Release();
    Fake().setter_calls.clear();
    // Nothing notifies the filter of these changes, so it has to pick up the key and mode from the
    // settings by itself.
    AppSettings::Current().PushToTalkKey = QString::fromUtf8(row.key);
    AppSettings::Current().InputMode = row.mode;
    row.play(*this);
    EXPECT_EQ(PushToTalkCalls(), row.calls);
  }
}

TEST_F(PushToTalkFilterTest, EveryKeyEventStillReachesTheWindow) {
  Press();
  Repeat();
  Release();
  Send(QEvent::KeyPress, Qt::Key_A, 'a');
  // The press, the two halves of the repeat, the release and the unrelated A make five events,
  // against only two calls to the engine.
  const std::vector<std::pair<QEvent::Type, int>> expected = {
      {QEvent::KeyPress, Qt::Key_Control},   {QEvent::KeyRelease, Qt::Key_Control}, {QEvent::KeyPress, Qt::Key_Control},
      {QEvent::KeyRelease, Qt::Key_Control}, {QEvent::KeyPress, Qt::Key_A},
  };
  EXPECT_EQ(window_.received, expected);
  EXPECT_EQ(PushToTalkCalls(), (std::vector<int>{1, 0}));
  for (qv_client* handle : Fake().setter_handles) EXPECT_EQ(handle, client_->Handle());
}

TEST_F(PushToTalkFilterTest, LosingTheApplicationFocusWhileHeldStopsTransmitting) {
  Press();
  // Without this check the test could pass with a key that was never held.
  ASSERT_TRUE(filter_.Held());
  // Emitting the signal by hand does not change the application's real state, so the filter must
  // go by the state the signal carries.
  emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
  EXPECT_FALSE(filter_.Held());
  // The release that follows elsewhere, or here later, adds nothing.
  Release();
  // Losing focus with nothing held must not send a second 0.
  emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
  EXPECT_EQ(PushToTalkCalls(), (std::vector<int>{1, 0}));
}

TEST_F(PushToTalkFilterTest, ClosingTheMainWindowWhileHeldStopsTransmitting) {
  Press();
  window_.close();
  EXPECT_FALSE(filter_.Held());
  EXPECT_EQ(PushToTalkCalls(), (std::vector<int>{1, 0}));
}

TEST_F(PushToTalkFilterTest, KeyEventsForwardedToItemsAreNotCountedAgain) {
  // Qt Quick hands a window's key event on to the focused item; that copy
  // must not start transmitting a second time after a release.
  QObject item;
  Press();
  Release();
  // Identical to a real press except for its receiver, a plain QObject. Since the key is already
  // released, counting this copy would show up as 1, 0, 1.
  QKeyEvent itemCopy = Key(QEvent::KeyPress, Qt::Key_Control, Keysym::kControlLeft);
  QCoreApplication::sendEvent(&item, &itemCopy);
  EXPECT_EQ(PushToTalkCalls(), (std::vector<int>{1, 0}));
}

TEST_F(PushToTalkFilterTest, WithoutAClientNothingIsTold) {
  // Mode and key stay valid, so the absent client is the only reason for silence. The press must
  // not be remembered as held either.
  filter_.SetClient(nullptr);
  Press();
  Release();
  EXPECT_TRUE(PushToTalkCalls().empty());
  EXPECT_FALSE(filter_.Held());
}

}  // namespace
