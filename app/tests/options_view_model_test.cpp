// The options window's logic over the fake native half and a real settings
// file: opening changes nothing, what each control starts with, the theme
// preview and its undo, every field saved and read back, the microphone
// test, the meter, the threshold label and the raise button.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <future>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/Services/Settings/AtomicFile.h"
#include "app/ViewModels/MainViewModel.h"
#include "app/ViewModels/OptionsViewModel.h"
#include "app/tests/app_test_environment.h"
#include "interop/NativeClient.h"
#include "interop/tests/fake_native_api.h"

namespace Quorvelle::App::ViewModels {
namespace {

using Interop::Testing::Fake;
using Interop::Testing::ScopedFakeNative;
using Services::AppSettings;
using Services::Testing::AppTestEnvironment;
using Services::Testing::ReadAll;

// Upper bound for each wait below, not a delay: QTest::qWaitFor and QSignalSpy::wait return as
// soon as the condition holds or the signal comes, so only a failing test spends the full five
// seconds.
constexpr int kOptionsWaitMs = 5000;
// A raw string, so the backslash in "First\sDevice" reaches the parser as written; the tests
// expect that name to come out as "First Device". With the system default at index 0, aa01 is
// entry 1 and bb02 is entry 2 in both device lists.
constexpr const char* kTwoDevices = R"(devicelist id=aa01 name=First\sDevice default=1|id=bb02 name=Second default=0)";

// The microphone-test calls the fake saw, as "handle:on" pairs in order.
std::vector<std::pair<qv_client*, std::string>> LoopbackCalls() {
  std::vector<std::pair<qv_client*, std::string>> calls;
  for (size_t i = 0; i < Fake().setter_calls.size(); ++i) {
    // rfind with position 0 can match only at the start of the string, so this is a prefix test.
    // The same index is used in setter_handles, which is why tests that clear one of the two lists
    // must clear the other as well.
    if (Fake().setter_calls[i].rfind("loopback(", 0) == 0) {
      calls.emplace_back(Fake().setter_handles[i], Fake().setter_calls[i]);
    }
  }
  return calls;
}

// Switches the process-wide default QLocale for one scope and puts the old one back on exit, so a
// locale under test does not leak into later tests.
class ScopedDefaultLocale {
 public:
  explicit ScopedDefaultLocale(const char* name) { QLocale::setDefault(QLocale(QString::fromLatin1(name))); }
  ~ScopedDefaultLocale() { QLocale::setDefault(previous_); }

 private:
  // A default-constructed QLocale copies the current default. Members are initialised before the
  // constructor body runs, so this holds the old locale by the time setDefault replaces it.
  QLocale previous_;
};

// Each test writes its starting settings with StoreAndLoad, opens one or more models with Open,
// drives them, and then compares three things: the settings object, the bytes on disk and what the
// callbacks recorded. Models opened in one test share the settings, the client and the raiser, as
// two windows of one program would.
class OptionsViewModelTest : public testing::Test {
 protected:
  // The client is created in the initialiser list, after env_ and native_, so the fake is already
  // installed. The devices and the identity are set in the body, which is early enough because the
  // models that show them are built later, by Open.
  OptionsViewModelTest() : client_(Interop::NativeClient::Create()) {
    Fake().devices_text = kTwoDevices;
    Fake().identity_uid = "AbCdEfGhIjKlMnOpQrStUvWxYz0=";
    Fake().identity_level = 14;
  }

  // Saves the settings to the file and loads them back, as start-up does.
  void StoreAndLoad(const AppSettings& stored) {
    // Save runs on a temporary copy, which leaves the caller's object alone. A failed ASSERT
    // returns from this helper only: the test goes on with the settings and the file bytes it had
    // before.
    ASSERT_TRUE(AppSettings(stored).Save());
    settings_ = AppSettings::Load();
    file_before_ = ReadAll(env_.SettingsFile());
  }

  // The callbacks capture the fixture and stand in for the rest of the program: one logs each
  // theme the model asks for, the other notes each time saved settings are to be applied. A model
  // must therefore not outlive the fixture.
  std::unique_ptr<OptionsViewModel> Open() {
    return std::make_unique<OptionsViewModel>(
        settings_, *client_, raiser_, [this](const QString& theme) { themes_.append(theme); },
        [this] {
          // The settings are on disk before the engine hears of them.
          saved_file_at_apply_ = ReadAll(env_.SettingsFile());
          ++applied_;
        });
  }

  // Declaration order matters here: members are built from top to bottom and destroyed from bottom
  // to top. The environment and the fake have to exist before the client and outlive both the
  // client and the raiser.
  AppTestEnvironment env_;
  ScopedFakeNative native_;
  std::unique_ptr<Interop::NativeClient> client_;
  AppSettings settings_;
  QByteArray file_before_;
  QStringList themes_;
  // What the settings file held at the moment the apply callback ran. If applying came before
  // writing, this would still equal file_before_.
  QByteArray saved_file_at_apply_;
  int applied_ = 0;
  // Destroyed first: its worker ends while the fake is still in use.
  IdentityRaiser raiser_;
};

TEST_F(OptionsViewModelTest, OpeningChangesNothing) {
  // Both values differ from what a default window shows. If opening filled the controls through
  // the same path as a user's choice, a theme preview would be recorded here.
  AppSettings stored;
  stored.Theme = QStringLiteral("Light");
  stored.InputDeviceId = QStringLiteral("bb02");
  StoreAndLoad(stored);
  const AppSettings before = settings_;
  auto model = Open();
  // Let the meter tick and the identity arrive before looking.
  QSignalSpy meter(model.get(), &OptionsViewModel::LevelPercentChanged);
  // Waiting spins the event loop, so the checks below cover what the model does on its own after
  // opening and not just its constructor.
  ASSERT_TRUE(meter.wait(kOptionsWaitMs));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !model->IdentityLine().isEmpty(); }, kOptionsWaitMs));
  EXPECT_TRUE(themes_.isEmpty());
  EXPECT_TRUE(Fake().setter_calls.empty());
  EXPECT_EQ(applied_, 0);
  EXPECT_TRUE(settings_ == before);
  EXPECT_EQ(ReadAll(env_.SettingsFile()), file_before_);
}

TEST_F(OptionsViewModelTest, ControlsStartFromTheSettings) {
  AppSettings stored;
  stored.Theme = QStringLiteral("lIGHT");
  stored.InputDeviceId = QStringLiteral("bb02");
  stored.OutputDeviceId = QStringLiteral("gone");
  stored.InputMode = Interop::InputMode::Continuous;
  // This value and the volumes are exactly representable as float and as double, so the exact
  // comparisons with the model's double values below are sound. A value such as 0.1f would fail
  // them.
  stored.VadThresholdDb = -23.0f;
  stored.InputVolume = 1.5f;
  stored.OutputVolume = 0.25f;
  stored.ShowTimestamps = false;
  stored.NotifyOnJoinLeave = false;
  stored.NotificationSounds = true;
  stored.NotificationVolume = 0.5f;
  stored.Nickname = QStringLiteral("Zoe");
  StoreAndLoad(stored);
  auto model = Open();
  const QStringList names{QStringLiteral("System default"), QStringLiteral("First Device"), QStringLiteral("Second")};
  EXPECT_EQ(model->InputDevices(), names);
  EXPECT_EQ(model->OutputDevices(), names);
  EXPECT_EQ(model->InputDeviceIndex(), 2);
  EXPECT_EQ(model->OutputDeviceIndex(), 0) << "an id no longer listed shows the system default";
  EXPECT_EQ(model->InputModeIndex(), 2);
  EXPECT_EQ(model->VadThreshold(), -23.0);
  EXPECT_EQ(model->ThresholdText(), QStringLiteral("-23 dB"));
  EXPECT_EQ(model->InputVolume(), 1.5);
  EXPECT_EQ(model->OutputVolume(), 0.25);
  EXPECT_EQ(model->ThemeIndex(), 1);
  EXPECT_FALSE(model->ShowTimestamps());
  EXPECT_FALSE(model->NotifyOnJoinLeave());
  EXPECT_TRUE(model->NotificationSounds());
  EXPECT_EQ(model->NotificationVolume(), 0.5);
  EXPECT_EQ(model->Nickname(), QStringLiteral("Zoe"));
  EXPECT_FALSE(model->Loopback());
  EXPECT_EQ(model->LevelPercent(), 0.0);
  EXPECT_FALSE(model->Raising());
  EXPECT_EQ(model->RaiseText(), QStringLiteral("Raise security level"));
}

TEST_F(OptionsViewModelTest, DefaultsShowMinusFortyAndTheSystemDefaultDevices) {
  StoreAndLoad(AppSettings());
  auto model = Open();
  EXPECT_EQ(model->ThresholdText(), QStringLiteral("-40 dB"));
  EXPECT_EQ(model->InputDeviceIndex(), 0);
  EXPECT_EQ(model->OutputDeviceIndex(), 0);
  EXPECT_EQ(model->ThemeIndex(), 0);
  EXPECT_EQ(model->InputModeIndex(), 0);
}

TEST_F(OptionsViewModelTest, OnlyLightInAnyAsciiCaseSelectsTheLightEntry) {
  // Case is folded for ASCII letters only and nothing is trimmed: "light " with its trailing space
  // stays at entry 0, and so does the spelling with U+0130, the dotted capital I, which a
  // Unicode-aware comparison might fold to an i.
  const std::pair<const char*, int> rows[] = {{"Light", 1},  {"lIGHT", 1},      {"Dark", 0}, {"", 0},
                                              {"light ", 0}, {"L\u0130GHT", 0}, {"Other", 0}};
  for (const auto& [stored_theme, index] : rows) {
    AppSettings stored;
    stored.Theme = QString::fromUtf8(stored_theme);
    StoreAndLoad(stored);
    EXPECT_EQ(Open()->ThemeIndex(), index) << stored_theme;
  }
}

TEST_F(OptionsViewModelTest, WithNoDevicesOnlyTheSystemDefaultIsOffered) {
  // A list header with no entries after it, so the stored aa01 has nothing to match.
  Fake().devices_text = "devicelist";
  AppSettings stored;
  stored.InputDeviceId = QStringLiteral("aa01");
  StoreAndLoad(stored);
  auto model = Open();
  EXPECT_EQ(model->InputDevices(), QStringList{QStringLiteral("System default")});
  EXPECT_EQ(model->InputDeviceIndex(), 0);
  model->Save();
  // Saving writes what the control shows, not what was loaded: index 0 is stored as an empty id,
  // so aa01 is dropped although nobody touched the list.
  EXPECT_EQ(AppSettings::Load().InputDeviceId, QString());
}

TEST_F(OptionsViewModelTest, SaveStoresEveryFieldThenAppliesThem) {
  AppSettings stored;
  stored.InputDeviceId = QStringLiteral("aa01");
  stored.OutputDeviceId = QStringLiteral("vanished");
  // The window has no control for this key, so it can survive the save only if the model starts
  // from the existing settings and overwrites just its own fields.
  stored.PushToTalkKey = QStringLiteral("F9");
  StoreAndLoad(stored);
  auto model = Open();
  model->SetInputDeviceIndex(0);   // back to the system default
  model->SetOutputDeviceIndex(0);  // left on the placeholder the vanished id gave
  model->SetInputModeIndex(1);
  model->SetVadThreshold(-17.0);
  model->SetInputVolume(0.5);
  model->SetOutputVolume(2.0);
  model->SetThemeIndex(1);
  // A nickname of nothing but spaces is stored as an empty one.
  model->SetNickname(QStringLiteral("   "));
  model->SetShowTimestamps(false);
  model->SetNotifyOnJoinLeave(false);
  model->SetNotificationSounds(false);
  model->SetNotificationVolume(0.25);
  model->Save();

  // Read back from disk, so these checks cover the file itself; the comparison with settings_
  // further down covers the object in memory.
  const AppSettings read = AppSettings::Load();
  EXPECT_EQ(read.InputDeviceId, QString());
  EXPECT_EQ(read.OutputDeviceId, QString());
  EXPECT_EQ(read.InputMode, Interop::InputMode::PushToTalk);
  EXPECT_EQ(read.VadThresholdDb, -17.0f);
  EXPECT_EQ(read.InputVolume, 0.5f);
  EXPECT_EQ(read.OutputVolume, 2.0f);
  EXPECT_EQ(read.Theme, QStringLiteral("Light"));
  EXPECT_EQ(read.Nickname, QString());
  EXPECT_FALSE(read.ShowTimestamps);
  EXPECT_FALSE(read.NotifyOnJoinLeave);
  EXPECT_FALSE(read.NotificationSounds);
  EXPECT_EQ(read.NotificationVolume, 0.25f);
  // What the window does not show is kept.
  EXPECT_EQ(read.PushToTalkKey, QStringLiteral("F9"));
  EXPECT_TRUE(read == settings_);

  EXPECT_EQ(applied_, 1);
  // Equal bytes mean the file was complete before the apply callback ran and was not rewritten
  // afterwards. The next check rules out that both are just the old contents.
  EXPECT_EQ(saved_file_at_apply_, ReadAll(env_.SettingsFile()));
  EXPECT_NE(saved_file_at_apply_, file_before_);
}

TEST_F(OptionsViewModelTest, ASaveThatWritesNothingKeepsTheWindowOpenWithTheReason) {
  StoreAndLoad(AppSettings());
  const AppSettings before = settings_;
  auto model = Open();
  // Two choices are pending when the save fails. The second save below must still find them, since
  // nothing sets them again.
  model->SetInputModeIndex(2);
  model->SetThemeIndex(1);
  // A full disk: no byte of the file can be written.
  auto full_disk = std::make_unique<Services::AtomicFile::ScopedFailure>(
      [](Services::AtomicFile::Step step, const QString&) { return step == Services::AtomicFile::Step::Write; });
  QSignalSpy error_changed(model.get(), &OptionsViewModel::SaveErrorChanged);

  EXPECT_FALSE(model->Save());
  EXPECT_TRUE(model->SaveError().startsWith(QStringLiteral("The settings were not saved: ")))
      << model->SaveError().toStdString();
  // Longer than the fixed prefix, so some reason follows it. The wording of the reason is not
  // pinned.
  EXPECT_GT(model->SaveError().size(), QStringLiteral("The settings were not saved: ").size());
  EXPECT_EQ(error_changed.count(), 1);
  EXPECT_EQ(applied_, 0) << "nothing saved, nothing applied";
  EXPECT_TRUE(settings_ == before) << "the settings object is as it was";

  // Once the file can be written, the same window saves.
  full_disk.reset();
  EXPECT_TRUE(model->Save());
  // A save that works also clears the message left by the failed one.
  EXPECT_EQ(model->SaveError(), QString());
  EXPECT_EQ(applied_, 1);
  EXPECT_EQ(AppSettings::Load().InputMode, Interop::InputMode::Continuous);
  model->Closed();
  EXPECT_EQ(themes_, QStringList{QStringLiteral("Light")}) << "a save that worked keeps the preview";
}

TEST_F(OptionsViewModelTest, PickingAListedDeviceStoresItsId) {
  StoreAndLoad(AppSettings());
  auto model = Open();
  // Entry 0 is the system default, so entry n is device n - 1 of the client's list: 2 gives bb02
  // and 1 gives aa01.
  model->SetInputDeviceIndex(2);
  model->SetOutputDeviceIndex(1);
  model->Save();
  EXPECT_EQ(AppSettings::Load().InputDeviceId, QStringLiteral("bb02"));
  EXPECT_EQ(AppSettings::Load().OutputDeviceId, QStringLiteral("aa01"));
}

TEST_F(OptionsViewModelTest, AModeWithoutAnEntryIsSavedAsVoiceActivation) {
  AppSettings stored;
  // A number with no entry in the mode list. It passes through the file unchanged, shows as index
  // -1, meaning nothing selected, and becomes voice activation only when the window is saved.
  stored.InputMode = static_cast<Interop::InputMode>(7);
  StoreAndLoad(stored);
  auto model = Open();
  EXPECT_EQ(model->InputModeIndex(), -1);
  model->Save();
  EXPECT_EQ(AppSettings::Load().InputMode, Interop::InputMode::VoiceActivation);
}

TEST_F(OptionsViewModelTest, ThePreviewIsUndoneByEveryCloseButSave) {
  StoreAndLoad(AppSettings());
  {
    auto model = Open();
    model->SetThemeIndex(1);
    EXPECT_EQ(themes_, QStringList{QStringLiteral("Light")});
    model->SetThemeIndex(1);  // no change, no second preview
    EXPECT_EQ(themes_.size(), 1);
    // Closing without a save asks for the stored theme again. Here that is Dark, so the log reads
    // Light for the preview and then Dark for the undo.
    model->Closed();
    EXPECT_EQ(themes_, (QStringList{QStringLiteral("Light"), QStringLiteral("Dark")}));
    EXPECT_EQ(settings_.Theme, QStringLiteral("Dark"));
    model->Closed();  // a second close does nothing more
    EXPECT_EQ(themes_.size(), 2);
  }
  themes_.clear();
  {
    // The first window never saved, so settings_ still says Dark and picking entry 1 counts as a
    // change again.
    auto model = Open();
    model->SetThemeIndex(1);
    model->Save();
    model->Closed();
    EXPECT_EQ(themes_, QStringList{QStringLiteral("Light")}) << "Save keeps the previewed theme";
    EXPECT_EQ(settings_.Theme, QStringLiteral("Light"));
  }
}

TEST_F(OptionsViewModelTest, TheMicrophoneTestFollowsTheToggleAndStopsOnClose) {
  StoreAndLoad(AppSettings());
  using Calls = std::vector<std::pair<qv_client*, std::string>>;
  qv_client* handle = client_->Handle();
  const std::string on = "loopback(1)";
  const std::string off = "loopback(0)";
  {
    auto model = Open();
    model->SetLoopback(true);
    model->SetLoopback(true);
    model->SetLoopback(false);
    model->SetLoopback(true);
    // Four toggles give three calls, because setting the value it already has sends nothing: on,
    // (repeat), off, on.
    EXPECT_EQ(LoopbackCalls(), (Calls{{handle, on}, {handle, off}, {handle, on}}));
    model->Closed();
    EXPECT_EQ(LoopbackCalls().back(), std::make_pair(handle, off));
  }
  // Here the microphone test is never switched on, yet closing still sends one off, whether or not
  // the window was saved, and the second Closed adds none.
  for (const bool saved : {false, true}) {
    Fake().setter_calls.clear();
    Fake().setter_handles.clear();
    auto model = Open();
    if (saved) model->Save();
    model->Closed();
    model->Closed();
    EXPECT_EQ(LoopbackCalls(), (Calls{{handle, off}})) << "saved " << saved;
  }
}

TEST_F(OptionsViewModelTest, TheMeterShowsTheClientsInputLevel) {
  StoreAndLoad(AppSettings());
  auto model = Open();
  // The level changes while the window is open, so the model has to keep asking for it. The first
  // row can hold at once because the meter starts at 0; the other two need a later tick. For -30
  // dB the result is (-30 + 60) / 60, or 50 percent.
  for (const auto& row : {std::pair{-96.0f, 0.0}, {-30.0f, 50.0}, {0.0f, 100.0}}) {
    Fake().input_level_db = row.first;
    const double percent = row.second;
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->LevelPercent() == percent; }, kOptionsWaitMs)) << row.first;
  }
}

TEST(OptionsLevelTest, PercentIsLinearFromMinusSixtyToZeroDecibels) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The scale is (dB + 60) / 60 * 100, held between 0 and 100: -45 gives 25, -6 gives 90, and 12
  // stops at 100. NaN needs a row of its own because comparisons with it are false, so a plain
  // clamp would let it through to the meter.
  const std::pair<double, double> rows[] = {{-96.0, 0.0}, {-60.0, 0.0},  {-45.0, 25.0}, {-30.0, 50.0}, {-6.0, 90.0},
                                            {0.0, 100.0}, {12.0, 100.0}, {nan, 0.0},    {-inf, 0.0},   {inf, 100.0}};
  for (const auto& [level_db, percent] : rows) {
    EXPECT_DOUBLE_EQ(OptionsViewModel::LevelPercentFor(level_db), percent) << level_db;
  }
}

TEST(OptionsThresholdTest, TheLabelIsTheRoundedValueInTheCurrentLocale) {
  struct Row {
    const char* locale;
    double value;
    const char* text;
  };
  // Rounding goes to the nearest whole number: -5.4 reads -5, -59.6 reads -60, and the half in
  // -39.5 goes to -40, not -39. Digits and sign come from the locale, but thousands are not
  // grouped.
  const Row rows[] = {
      {"en_US", -40.0, "-40 dB"},      {"en_US", -39.5, "-40 dB"},
      {"en_US", -5.4, "-5 dB"},        {"de_DE", -40.0, "-40 dB"},
      {"de_DE", -59.6, "-60 dB"},      {"en_US", -4000.0, "-4000 dB"},  // no group separator
      {"sv_SE", -40.0, "\u221240 dB"},                                  // that locale's own minus sign
  };
  for (const Row& row : rows) {
    // Declared inside the loop, so each row's locale is undone before the next one is set. The
    // label is built from the default locale at the time of the call.
    ScopedDefaultLocale locale(row.locale);
    EXPECT_EQ(OptionsViewModel::FormatThreshold(row.value).toStdString(), row.text) << row.locale << " " << row.value;
  }
}

TEST_F(OptionsViewModelTest, TheThresholdLabelFollowsTheSlider) {
  AppSettings stored;
  // Label and slider part ways for such a value: the label shows the stored -80 while the slider
  // stops at its lower end, -60. Once the slider is moved, the label follows it.
  stored.VadThresholdDb = -80.0f;  // outside the slider's range
  StoreAndLoad(stored);
  auto model = Open();
  EXPECT_EQ(model->ThresholdText(), QStringLiteral("-80 dB")) << "the stored value is shown as it is";
  EXPECT_EQ(model->VadThreshold(), -60.0) << "the slider holds it within its range";
  QSignalSpy text(model.get(), &OptionsViewModel::ThresholdTextChanged);
  model->SetVadThreshold(-12.0);
  EXPECT_EQ(model->ThresholdText(), QStringLiteral("-12 dB"));
  EXPECT_EQ(text.count(), 1);
}

TEST_F(OptionsViewModelTest, RaisingShowsWorkingThenTheLevelReached) {
  StoreAndLoad(AppSettings());
  std::promise<void> release;
  // A shared_future can be copied, so the lambda that holds it can be copied too and every call
  // can wait on it; a plain future is move-only.
  std::shared_future<void> released = release.get_future().share();
  // Blocks the raiser's worker until the test releases it, which keeps the raise running for as
  // long as the checks need. Returning the target means the search reached the level it was asked
  // for.
  Fake().improve = [released](const char*, int target, int64_t) {
    released.wait();
    return target;
  };
  auto model = Open();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !model->IdentityLine().isEmpty(); }, kOptionsWaitMs));
  EXPECT_EQ(model->IdentityLine(), QStringLiteral("AbCdEfGhIjKlMnOpQrStUvWxYz0=  (security level 14)"));

  model->RaiseSecurityLevel();
  EXPECT_TRUE(model->Raising());
  EXPECT_EQ(model->RaiseText(), QStringLiteral("Working..."));
  // A window opened meanwhile shows the raise as running too.
  auto second = Open();
  EXPECT_TRUE(second->Raising());
  EXPECT_EQ(second->RaiseText(), QStringLiteral("Working..."));

  release.set_value();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !model->Raising(); }, kOptionsWaitMs));
  EXPECT_EQ(model->RaiseText(), QStringLiteral("Raise security level"));
  // The raise asks for two levels above the current one: 14 + 2 = 16.
  EXPECT_EQ(model->IdentityLine(), QStringLiteral("AbCdEfGhIjKlMnOpQrStUvWxYz0=  (security level 16)"));
  // No second wait is needed: both windows follow the same raiser_, so the end of the raise
  // reaches them together.
  EXPECT_FALSE(second->Raising());
  EXPECT_EQ(second->IdentityLine(), model->IdentityLine());
}

TEST_F(OptionsViewModelTest, AWindowClosedDuringARaiseIsNotTouched) {
  StoreAndLoad(AppSettings());
  std::promise<void> entered;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // Held in the search's slice; the file's write after it names the path.
  Fake().improve = [&entered, released](const char* path, int target, int64_t) {
    // Only the search call passes no path. A promise can be set once, and a second set_value from
    // the later file call would throw on the worker.
    if (path == nullptr) entered.set_value();
    released.wait();
    return target;
  };
  auto model = Open();
  model->RaiseSecurityLevel();
  // Makes sure the worker is inside the search before the window goes away. Without this wait the
  // model could be destroyed before the raise had really begun.
  ASSERT_EQ(entered.get_future().wait_for(std::chrono::milliseconds(kOptionsWaitMs)), std::future_status::ready);
  model->Closed();
  model.reset();
  // With the model gone, the raiser is what is left to watch. The spy is attached before the
  // release so that the end of the raise cannot slip past it.
  QSignalSpy done(&raiser_, &IdentityRaiser::RunningChanged);
  release.set_value();
  ASSERT_TRUE(done.wait(kOptionsWaitMs));
  EXPECT_FALSE(raiser_.Running());
}

// Over the real main view model: Save reaches the engine through it and the
// chat view follows the timestamp choice.
class OptionsOverMainViewModelTest : public testing::Test {
 protected:
  // The process-wide settings are copied in the initialiser list, before the body replaces them.
  // The main view model is created last, when the device list and the fresh settings are in place.
  OptionsOverMainViewModelTest() : saved_settings_(AppSettings::Current()) {
    Fake().devices_text = kTwoDevices;
    AppSettings::Current() = AppSettings();
    AppSettings::Current().InputDeviceId = QStringLiteral("aa01");
    main_ = std::make_unique<MainViewModel>(Interop::NativeClient::Create());
  }
  ~OptionsOverMainViewModelTest() override {
    // The main view model goes first, while the fake is still installed and before the shared
    // settings are put back, so it never runs over the restored values.
    main_.reset();
    AppSettings::Current() = saved_settings_;
  }

  AppTestEnvironment env_;
  ScopedFakeNative native_;
  AppSettings saved_settings_;
  std::unique_ptr<MainViewModel> main_;
};

TEST_F(OptionsOverMainViewModelTest, SavePassesTheAudioSettingsAndTheTimestampChoice) {
  QStringList themes;
  OptionsViewModel model(*main_, [&themes](const QString& theme) { themes.append(theme); });
  // Drops whatever building the two models sent to the engine, so the list compared below holds
  // only the calls made from here on.
  Fake().setter_calls.clear();
  Fake().setter_handles.clear();
  model.SetInputDeviceIndex(0);
  model.SetOutputDeviceIndex(2);
  model.SetInputModeIndex(2);
  model.SetVadThreshold(-17.0);
  model.SetInputVolume(0.5);
  model.SetOutputVolume(1.25);
  model.SetShowTimestamps(false);
  QSignalSpy timestamps(main_.get(), &MainViewModel::ShowTimestampsChanged);
  model.Save();
  model.Closed();

  // The exact order is pinned: the audio settings from Save, then the loopback(0) that Closed
  // sends. Going from aa01 to entry 0 gives input_device with an empty id, and entry 2 gives bb02.
  EXPECT_EQ(Fake().setter_calls,
            (std::vector<std::string>{"input_device()", "output_device(bb02)", "input_mode(2)", "vad_threshold_db(-17)",
                                      "input_volume(0.5)", "output_volume(1.25)", "loopback(0)"}));
  for (qv_client* handle : Fake().setter_handles) EXPECT_EQ(handle, main_->Client().Handle());
  EXPECT_FALSE(main_->ShowTimestamps());
  EXPECT_EQ(timestamps.count(), 1);
  EXPECT_EQ(AppSettings::Load().OutputDeviceId, QStringLiteral("bb02"));
  // The theme was never changed, so neither Save nor Closed has a preview to keep or undo.
  EXPECT_TRUE(themes.isEmpty());
}

TEST_F(OptionsOverMainViewModelTest, TheRaiseBelongsToTheMainViewModel) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  Fake().improve = [released](const char*, int target, int64_t) {
    released.wait();
    return target;
  };
  {
    // This window is closed and destroyed at the end of the block while its raise is still held.
    // The raise goes on because the raiser is the main view model's, and a window opened later
    // picks it up there.
    OptionsViewModel first(*main_, [](const QString&) {});
    first.RaiseSecurityLevel();
    first.Closed();
  }
  EXPECT_TRUE(main_->Raiser().Running());
  OptionsViewModel reopened(*main_, [](const QString&) {});
  EXPECT_EQ(reopened.RaiseText(), QStringLiteral("Working..."));
  release.set_value();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !reopened.Raising(); }, kOptionsWaitMs));
  // This fixture gives the fake no identity, so nothing stands before the two spaces, and the 2 is
  // the target the raise asked for.
  EXPECT_EQ(reopened.IdentityLine(), QStringLiteral("  (security level 2)"));
}

}  // namespace
}  // namespace Quorvelle::App::ViewModels
