// The options window as a real window offscreen over the real main view
// model and the fake native library: opening changes nothing, the theme
// preview and every way of closing, every field saved and passed on, the
// threshold label, the microphone test, the meter and the raise.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "app/Services/Settings/AtomicFile.h"
#include "app/Themes/Theme.h"
#include "app/Views/OptionsWindow.h"
#include "app/Views/tests/support/form_test_support.h"
#include "app/Views/tests/support/quick_test_support.h"
#include "app/tests/app_test_environment.h"
#include "app/tests/support/view_model_harness.h"

namespace Quorvelle::App::Views {
namespace {

using App::Testing::ViewModelHarness;
using Interop::Testing::Fake;
using Services::AppSettings;
using Services::Testing::ReadAll;
using Testing::ClickAt;
using Testing::FindItem;
using Testing::WaitFor;
using Themes::Theme;
using Themes::ThemeVariant;

// Rows are split by "|", and \s stands for a space inside a value, which the raw string passes on
// untouched: the first row shows in the device box as "First Device".
constexpr const char* kTwoDevices = R"(devicelist id=aa01 name=First\sDevice default=1|id=bb02 name=Second default=0)";

// Each test gets settings on disk, a fake device list and a view model made from them, and opens
// the window itself through Open(). The helpers below look controls up by object name in the
// window that is open at that moment, so they need Open() to have succeeded first.
class OptionsWindowTest : public Testing::QuickTest {
 protected:
  // The order counts: devices and settings are put in place before Make() builds the view model,
  // and the saved file's bytes are kept so a test can tell whether opening wrote anything.
  OptionsWindowTest() {
    owner_.setGeometry(100, 80, 900, 700);
    owner_.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&owner_));
    Fake().devices_text = kTwoDevices;
    harness_.settings().InputDeviceId = QStringLiteral("aa01");
    // This id is in neither row of kTwoDevices, so the output box has to fall back to the system
    // default, and a save has to store an empty id.
    harness_.settings().OutputDeviceId = QStringLiteral("vanished");
    EXPECT_TRUE(harness_.settings().Save());
    settings_file_ = ReadAll(harness_.env().SettingsFile());
    harness_.Make();
    // Drops the calls recorded while the view model was made, so the tests compare only what the
    // window caused.
    ViewModelHarness::TakeSetterCalls();
  }
  // Destroys the window while the view model, the owner, the engine and closed_, which the close
  // callback writes, are all still alive.
  ~OptionsWindowTest() override { window_.reset(); }

  // May be called again in one test: closed_ starts over, and the new window is built before the
  // assignment destroys the old one. Gives null, with a failure already recorded, when no window
  // came up.
  QQuickWindow* Open() {
    closed_ = false;
    window_ = std::make_unique<OptionsWindow>(engine_, harness_.vm());
    window_->Show(&owner_, [this] { closed_ = true; });
    QQuickWindow* shown = window_->Window();
    EXPECT_TRUE(shown);
    if (shown == nullptr) return nullptr;
    // Items get active focus only in the active window, so the tests that send keys or move the
    // focus depend on this wait.
    EXPECT_TRUE(WaitFor([shown] { return QGuiApplication::focusWindow() == shown; }));
    return shown;
  }
  QQuickWindow& Window() { return *window_->Window(); }
  // An unknown name fails the test but still gives a blank item, so the calling expression can
  // finish without a null check. The blank item has no "text", "value" or "checked", so those read
  // as empty, 0 or false.
  QQuickItem& Item(const char* name) {
    QQuickItem* item = FindItem(Window(), QString::fromLatin1(name));
    EXPECT_TRUE(item) << name;
    static QQuickItem missing;
    return item ? *item : missing;
  }
  QString TextOf(const char* name) { return Item(name).property("text").toString(); }
  void Click(const char* name) { Testing::ScrollAndClick(Window(), Item(name)); }
  // The index counts from 0 in the order of the list. The number of entries is read from the box
  // itself, so a changed device list needs no change here.
  void Pick(const char* combo, int index) {
    QQuickItem& box = Item(combo);
    Testing::PickEntry(Window(), box, static_cast<size_t>(box.property("count").toInt()), index);
  }
  bool WaitClosed() {
    return WaitFor([this] { return closed_; });
  }
  // Keys on a control that has the focus, as a keyboard user moves a slider.
  void PressOn(const char* name, Qt::Key key, int times) {
    QQuickItem& item = Item(name);
    // A failed assertion leaves only this helper, and the calling test runs on.
    ASSERT_TRUE(Testing::ScrollTo(Window(), item));
    // The keys are sent to the window, which hands them to the focused item, so without this they
    // would move some other control.
    item.forceActiveFocus();
    for (int i = 0; i < times; ++i) QTest::keyClick(&Window(), key);
  }

  // The microphone-test calls the fake saw since the last look.
  static std::vector<std::string> LoopbackCalls() {
    std::vector<std::string> calls;
    // Taking the calls empties the whole record, the other setters' calls included. A test that
    // wants to check those too must use TakeSetterCalls() itself.
    for (const std::string& call : ViewModelHarness::TakeSetterCalls()) {
      if (call.rfind("loopback(", 0) == 0) calls.push_back(call);
    }
    return calls;
  }

  ViewModelHarness harness_;
  QQuickWindow owner_;
  QByteArray settings_file_;
  std::unique_ptr<OptionsWindow> window_;
  bool closed_ = false;
};

TEST_F(OptionsWindowTest, OpeningOverItsOwnerChangesNothing) {
  // Set up before the window opens, so a palette change during opening is counted too.
  QSignalSpy theme(&Theme::Instance(), &Theme::PaletteChanged);
  Fake().input_level_db = -30.0f;
  QQuickWindow* window = Open();
  ASSERT_TRUE(window);
  EXPECT_EQ(window->title(), QStringLiteral("Options"));
  EXPECT_EQ(window->size(), QSize(560, 620));
  EXPECT_EQ(window->transientParent(), &owner_);
  EXPECT_EQ(window->modality(), Qt::WindowModal);
  // QRect::center() works in whole pixels, so a centred window may be off by a pixel on each axis.
  EXPECT_LE((window->geometry().center() - owner_.geometry().center()).manhattanLength(), 2);
  // Let the meter tick and the identity line arrive before looking.
  ASSERT_TRUE(WaitFor([this] { return Item("LevelMeter").property("value").toDouble() == 50.0; }));
  ASSERT_TRUE(WaitFor([this] { return !TextOf("IdentityLine").isEmpty(); }));

  // Checked only after the meter and the identity line have arrived, so a late side effect of
  // opening is caught as well.
  EXPECT_EQ(theme.count(), 0);
  EXPECT_TRUE(ViewModelHarness::TakeSetterCalls().empty()) << "no loopback call, no audio setting";
  EXPECT_EQ(ReadAll(harness_.env().SettingsFile()), settings_file_);
  EXPECT_EQ(TextOf("ThresholdLabel"), QStringLiteral("-40 dB"));
  EXPECT_EQ(Item("InputDeviceBox").property("displayText").toString(), QStringLiteral("First Device"));
  EXPECT_EQ(Item("OutputDeviceBox").property("displayText").toString(), QStringLiteral("System default"))
      << "a vanished device shows the system default";
  EXPECT_EQ(TextOf("IdentityLine"), QStringLiteral("own-uid  (security level 0)"));
  EXPECT_EQ(TextOf("RaiseButton"), QStringLiteral("Raise security level"));
  EXPECT_FALSE(Item("LoopbackToggle").property("checked").toBool());
}

TEST_F(OptionsWindowTest, SaveAndCancelShowWithoutScrolling) {
  QQuickWindow* window = Open();
  ASSERT_TRUE(window);
  EXPECT_EQ(window->size(), QSize(560, 620));
  Testing::ExpectButtonsInSightWhileTheFormScrolls(*window, Item("NicknameBox"));
}

TEST_F(OptionsWindowTest, ThePreviewStaysOnlyThroughSave) {
  struct Way {
    const char* name;
    std::function<void()> close;
    // The variant in use after closing; the field below it is the name expected both in memory and
    // in the file.
    ThemeVariant after;
    const char* stored;
  };
  // Save has to come last: it stores "Light", while each round expects "Dark" to be stored when
  // the preview starts. The lambdas look up the window when called, so each closes the one its own
  // round opened.
  const Way ways[] = {
      {"Cancel", [this] { Click("CancelButton"); }, ThemeVariant::Dark, "Dark"},
      {"Escape", [this] { QTest::keyClick(&Window(), Qt::Key_Escape); }, ThemeVariant::Dark, "Dark"},
      {"the close control", [this] { Window().close(); }, ThemeVariant::Dark, "Dark"},
      {"Save", [this] { Click("AcceptButton"); }, ThemeVariant::Light, "Light"},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    Theme::Instance().ApplyTheme(QStringLiteral("Dark"));
    ASSERT_TRUE(Open());
    Pick("ThemeBox", 1);
    EXPECT_EQ(Theme::Instance().CurrentVariant(), ThemeVariant::Light) << "the preview is at once";
    EXPECT_EQ(AppSettings::Current().Theme, QStringLiteral("Dark")) << "and stores nothing";
    // Forgets any earlier calls, so the check at the end of the round sees only what closing sent.
    LoopbackCalls();
    way.close();
    ASSERT_TRUE(WaitClosed());
    EXPECT_EQ(Theme::Instance().CurrentVariant(), way.after);
    EXPECT_EQ(AppSettings::Current().Theme, QString::fromLatin1(way.stored));
    // Current() is the copy in memory and Load() reads the file, so both have to agree.
    EXPECT_EQ(AppSettings::Load().Theme, QString::fromLatin1(way.stored));
    // The stop is sent even though no round started the microphone test.
    EXPECT_EQ(LoopbackCalls(), std::vector<std::string>{"loopback(0)"}) << "every close stops the test";
  }
}

TEST_F(OptionsWindowTest, SaveStoresEveryFieldThenPassesTheAudioOn) {
  QQuickWindow* window = Open();
  ASSERT_TRUE(window);
  Pick("InputDeviceBox", 0);                     // back to the system default
  Pick("TransmissionBox", 1);                    // push to talk
  PressOn("ThresholdSlider", Qt::Key_Right, 3);  // whole steps from -40
  EXPECT_EQ(TextOf("ThresholdLabel"), QStringLiteral("-37 dB"));
  EXPECT_EQ(Item("ThresholdSlider").property("value").toDouble(), -37.0);
  Click("TimestampsBox");
  Click("JoinLeaveBox");
  Click("SoundsBox");
  // Three blanks count as no nickname: the file must hold an empty one.
  Testing::Retype(*window, Item("NicknameBox"), QStringLiteral("   "));
  QTest::keyClick(window, Qt::Key_Return);  // Save is the default button
  ASSERT_TRUE(WaitClosed());

  const AppSettings read = AppSettings::Load();
  EXPECT_EQ(read.InputDeviceId, QString());
  EXPECT_EQ(read.OutputDeviceId, QString()) << "the vanished device becomes the system default";
  EXPECT_EQ(read.InputMode, Interop::InputMode::PushToTalk);
  EXPECT_EQ(read.VadThresholdDb, -37.0f);
  // The volumes were not touched, so saving must carry their values over unchanged.
  EXPECT_EQ(read.InputVolume, 1.0f);
  EXPECT_EQ(read.OutputVolume, 1.0f);
  EXPECT_EQ(read.Theme, QStringLiteral("Dark"));
  EXPECT_EQ(read.Nickname, QString());
  EXPECT_FALSE(read.ShowTimestamps);
  EXPECT_FALSE(read.NotifyOnJoinLeave);
  EXPECT_FALSE(read.NotificationSounds);
  EXPECT_EQ(read.NotificationVolume, 0.8f);
  EXPECT_TRUE(read == AppSettings::Current());

  // The whole list is compared, order included: the volumes are passed on although they did not
  // change, empty ids stand for the system default, and stopping the microphone test comes last,
  // with the close.
  EXPECT_EQ(ViewModelHarness::TakeSetterCalls(),
            (std::vector<std::string>{"input_device()", "output_device()", "input_mode(1)", "vad_threshold_db(-37)",
                                      "input_volume(1)", "output_volume(1)", "loopback(0)"}));
  EXPECT_FALSE(harness_.vm().ShowTimestamps());
}

// A screen reader names the one text box by its caption.
TEST_F(OptionsWindowTest, TheNicknameBoxIsNamedByItsCaption) {
  ASSERT_TRUE(Open());
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&Item("NicknameBox"));
  ASSERT_TRUE(accessible);
  EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Default nickname"));
}

TEST_F(OptionsWindowTest, ASaveThatWritesNothingLeavesTheWindowOpenShowingWhy) {
  QQuickWindow* window = Open();
  ASSERT_TRUE(window);
  EXPECT_FALSE(Item("SaveError").isVisible());
  // A full disk: no byte of the file can be written.
  const QString path = harness_.env().SettingsFile();
  // Fails only the write step. It is held by pointer so that the test can lift the failure halfway
  // and save again from the same window.
  auto full_disk = std::make_unique<Services::AtomicFile::ScopedFailure>(
      [](Services::AtomicFile::Step step, const QString&) { return step == Services::AtomicFile::Step::Write; });
  Click("AcceptButton");
  ASSERT_TRUE(WaitFor([this] { return Item("SaveError").isVisible(); }));
  // Only the start is compared, since the reason after it comes from the failure.
  EXPECT_TRUE(TextOf("SaveError").startsWith(QStringLiteral("The settings were not saved: ")))
      << TextOf("SaveError").toStdString();
  EXPECT_FALSE(closed_);
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(ViewModelHarness::TakeSetterCalls().empty()) << "nothing saved, nothing applied";

  full_disk.reset();
  Click("AcceptButton");
  ASSERT_TRUE(WaitClosed());
  EXPECT_TRUE(QFileInfo(path).isFile());
}

TEST_F(OptionsWindowTest, TheSlidersStoreWhatTheyShow) {
  ASSERT_TRUE(Open());
  PressOn("InputVolumeSlider", Qt::Key_Right, 2);
  PressOn("OutputVolumeSlider", Qt::Key_Left, 15);        // stops at 0
  PressOn("NotificationVolumeSlider", Qt::Key_Right, 5);  // stops at 1
  const double shown_input = Item("InputVolumeSlider").property("value").toDouble();
  EXPECT_NEAR(shown_input, 1.2, 1e-9);
  Click("AcceptButton");
  ASSERT_TRUE(WaitClosed());
  const AppSettings read = AppSettings::Load();
  // Compared with the value the slider showed, not with 1.2f: steps added up in double need not
  // land exactly on 1.2.
  EXPECT_EQ(read.InputVolume, static_cast<float>(shown_input));
  EXPECT_EQ(read.OutputVolume, 0.0f);
  EXPECT_EQ(read.NotificationVolume, 1.0f);
}

TEST_F(OptionsWindowTest, TheMicrophoneTestFollowsTheToggle) {
  ASSERT_TRUE(Open());
  // An odd number of clicks leaves the microphone test running, on, off, on, so the close below
  // has something to stop.
  for (int i = 0; i < 3; ++i) Click("LoopbackToggle");
  EXPECT_EQ(LoopbackCalls(), (std::vector<std::string>{"loopback(1)", "loopback(0)", "loopback(1)"}));
  for (qv_client* handle : Fake().setter_handles) EXPECT_EQ(handle, harness_.vm().Client().Handle());
  Window().close();
  ASSERT_TRUE(WaitClosed());
  EXPECT_EQ(LoopbackCalls(), std::vector<std::string>{"loopback(0)"});
}

TEST_F(OptionsWindowTest, TheMeterShowsTheEnginesLevel) {
  ASSERT_TRUE(Open());
  for (const auto& [level_db, percent] : {std::pair{-96.0f, 0.0}, std::pair{-30.0f, 50.0}, std::pair{0.0f, 100.0}}) {
    Fake().input_level_db = level_db;
    // A plain copy, because C++17 does not let a lambda capture a structured binding.
    const double expected = percent;
    EXPECT_TRUE(WaitFor([this, expected] { return Item("LevelMeter").property("value").toDouble() == expected; }))
        << level_db;
  }
}

// Holds the fake search until the test lets it go.
struct ImproveLatch {
  ImproveLatch() {
    // Shared, so that every call of the callback can wait on it; once released, later calls pass
    // straight through.
    released = release.get_future().share();
    // Held in the search's slice; the file's write after it names the path.
    Fake().improve = [this](const char* path, int target, int64_t) {
      // A promise takes a value only once, so one latch serves one search.
      if (path == nullptr) entered.set_value();
      released.wait();
      // Reports the requested level as reached, which is how the raise from 7 ends at 9 in the
      // test below.
      return target;
    };
  }
  ~ImproveLatch() {
    // Lets a held search go when a test ends early, which would otherwise wait forever. The flag
    // prevents a second set_value(), which would throw.
    if (!opened) release.set_value();
  }
  // Call once per latch, since get_future() throws the second time. The limit turns a search that
  // never starts into a failure rather than a hang.
  bool WaitEntered() { return entered.get_future().wait_for(std::chrono::seconds(5)) == std::future_status::ready; }
  void Open() {
    opened = true;
    release.set_value();
  }
  std::promise<void> entered;
  std::promise<void> release;
  std::shared_future<void> released;
  bool opened = false;
};

TEST_F(OptionsWindowTest, ARaiseShowsWorkingWhileTheInterfaceRunsOn) {
  ImproveLatch latch;
  Fake().identity_level = 7;
  ASSERT_TRUE(Open());
  ASSERT_TRUE(WaitFor([this] { return TextOf("IdentityLine") == QStringLiteral("own-uid  (security level 7)"); }));
  Click("RaiseButton");
  ASSERT_TRUE(latch.WaitEntered());
  EXPECT_FALSE(Item("RaiseButton").isEnabled());
  EXPECT_EQ(TextOf("RaiseButton"), QStringLiteral("Working..."));

  // Meanwhile the event loop turns and a connection starts.
  bool fired = false;
  // Fires only if the event loop keeps turning while the search is held, so a raise that blocked
  // the interface would fail here.
  QTimer::singleShot(1, [&fired] { fired = true; });
  EXPECT_TRUE(WaitFor([&fired] { return fired; }));
  Services::Bookmark target;
  target.Host = QStringLiteral("192.0.2.1");
  EXPECT_TRUE(harness_.vm().Connect(target));
  EXPECT_EQ(Fake().connects.size(), 1u);
  EXPECT_EQ(TextOf("RaiseButton"), QStringLiteral("Working..."));

  latch.Open();
  // The result reaches the window through the event loop, so it is waited for rather than read
  // right after the release.
  ASSERT_TRUE(WaitFor([this] { return Item("RaiseButton").isEnabled(); }));
  EXPECT_EQ(TextOf("RaiseButton"), QStringLiteral("Raise security level"));
  EXPECT_EQ(TextOf("IdentityLine"), QStringLiteral("own-uid  (security level 9)"));
}

TEST_F(OptionsWindowTest, AWindowClosedDuringARaiseIsLeftAlone) {
  ImproveLatch latch;
  ASSERT_TRUE(Open());
  Click("RaiseButton");
  ASSERT_TRUE(latch.WaitEntered());
  Window().close();
  ASSERT_TRUE(WaitClosed());
  // The window object goes while the search is still held. The raise belongs to the view model, so
  // the next window finds it running.
  window_.reset();

  // A window opened meanwhile shows the raise as running.
  ASSERT_TRUE(Open());
  EXPECT_FALSE(Item("RaiseButton").isEnabled());
  EXPECT_EQ(TextOf("RaiseButton"), QStringLiteral("Working..."));
  Window().close();
  ASSERT_TRUE(WaitClosed());
  window_.reset();

  latch.Open();
  // Lets the result arrive with no window open, and keeps the fixture from being torn down while
  // the raise still runs.
  ASSERT_TRUE(WaitFor([this] { return !harness_.vm().Raiser().Running(); }));
}

// Moving through the form from the keyboard brings each field into sight,
// its focus ring too, the last ones below the fold and back to the first.
TEST_F(OptionsWindowTest, TheFocusedControlIsScrolledIntoSight) {
  QQuickWindow* window = Open();
  ASSERT_TRUE(window);
  QQuickItem* form = Testing::ScrollingAncestor(Item("InputDeviceBox"));
  ASSERT_TRUE(form);
  // The visible part of the form in scene coordinates. Scrolling moves the content and not this
  // frame, so it is worked out once.
  const QRectF shown = form->mapRectToScene(QRectF(0, 0, form->width(), form->height()));
  for (const char* name :
       {"SoundsBox", "NotificationVolumeSlider", "NicknameBox", "RaiseButton", "InputDeviceBox", "ThemeBox"}) {
    SCOPED_TRACE(name);
    QQuickItem& control = Item(name);
    control.forceActiveFocus(Qt::TabFocusReason);
    ASSERT_TRUE(WaitFor([&] { return control.hasActiveFocus(); }));
    // The ring stands three pixels out.
    const QRectF ringed = control.mapRectToScene(QRectF(-3, -3, control.width() + 6, control.height() + 6));
    // The control moves while the form scrolls, so its place is worked out anew at each look; the
    // rectangle above serves only the failure message.
    EXPECT_TRUE(WaitFor([&] {
      const QRectF now = control.mapRectToScene(QRectF(-3, -3, control.width() + 6, control.height() + 6));
      return shown.contains(now);
    })) << "at "
        << ringed.y() << " to " << ringed.bottom() << ", form shows " << shown.y() << " to " << shown.bottom();
  }
}

}  // namespace
}  // namespace Quorvelle::App::Views
