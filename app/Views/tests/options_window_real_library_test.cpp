// The options window once against the real native library with SDL's dummy
// audio driver: the device lists it offers, the identity line with the real
// uid and level, and a real raise that rewrites "identity.txt".
#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>

#include "app/Services/Settings/AppSettings.h"
#include "app/ViewModels/MainViewModel.h"
#include "app/Views/OptionsWindow.h"
#include "app/Views/tests/support/form_test_support.h"
#include "app/Views/tests/support/quick_test_support.h"
#include "app/tests/app_test_environment.h"
#include "interop/NativeApi.h"
#include "interop/NativeClient.h"
#include "interop/NativeMethods.h"

namespace Quorvelle::App::Views {
namespace {

using Services::AppSettings;
using Services::Testing::ReadAll;
using Testing::FindItem;
using Testing::WaitFor;

// Runs the options window on a MainViewModel backed by the native library, inside a test
// environment and with default settings. The test creates the view model, opens the window on it,
// reads both device lists and then the identity line, and finally presses the raise button. It
// checks the result in three places: the level the library reports, the text shown, and the
// identity file once loaded again. The settings are process-wide, so the fixture saves them first
// and puts them back at the end.
class OptionsWindowRealLibraryTest : public Testing::QuickTest {
 protected:
  OptionsWindowRealLibraryTest() : saved_settings_(AppSettings::Current()) { AppSettings::Current() = AppSettings(); }
  ~OptionsWindowRealLibraryTest() override {
    // The window was built on *main_, so it goes first. Both are gone before the saved settings
    // return, so neither is alive when the settings change underneath.
    window_.reset();
    main_.reset();
    AppSettings::Current() = saved_settings_;
  }

  // Members are built in declaration order and destroyed in reverse, so the environment is in
  // place before the settings are copied and outlasts everything below it.
  Services::Testing::AppTestEnvironment env_;
  AppSettings saved_settings_;
  std::unique_ptr<ViewModels::MainViewModel> main_;
  std::unique_ptr<OptionsWindow> window_;
};

TEST_F(OptionsWindowRealLibraryTest, ListsTheDummyDevicesAndRaisesTheRealIdentity) {
  // The device names expected below come from this driver, so another one stops the test here.
  ASSERT_EQ(qgetenv("SDL_AUDIODRIVER"), QByteArray("dummy"));
  main_ = ViewModels::MainViewModel::Create();
  ASSERT_NE(main_, nullptr);
  const QString identity_file = QDir(*AppSettings::DirectoryPath()).filePath(QStringLiteral("identity.txt"));
  const QByteArray file_before = ReadAll(identity_file);
  ASSERT_FALSE(file_before.isEmpty()) << "start-up made the identity";

  window_ = std::make_unique<OptionsWindow>(engine_, *main_);
  bool closed = false;
  window_->Show(nullptr, [&closed] { closed = true; });
  QQuickWindow* window = window_->Window();
  ASSERT_TRUE(window);
  // The Escape keys below are sent to this window, so it must have the focus first.
  ASSERT_TRUE(WaitFor([window] { return QGuiApplication::focusWindow() == window; }));

  QQuickItem* input = FindItem(*window, QStringLiteral("InputDeviceBox"));
  ASSERT_TRUE(input);
  EXPECT_EQ(Testing::EntryTexts(Testing::OpenEntries(*window, *input, 2)),
            (QStringList{QStringLiteral("System default"), QStringLiteral("System audio capture device")}));
  QTest::keyClick(window, Qt::Key_Escape);  // closes the list only
  ASSERT_TRUE(WaitFor([input] { return !input->property("popup").value<QObject*>()->property("visible").toBool(); }));
  // Escape could also have closed the window, which the rest of the test still needs.
  ASSERT_TRUE(window->isVisible());
  QQuickItem* output = FindItem(*window, QStringLiteral("OutputDeviceBox"));
  ASSERT_TRUE(output);
  EXPECT_EQ(Testing::EntryTexts(Testing::OpenEntries(*window, *output, 2)),
            (QStringList{QStringLiteral("System default"), QStringLiteral("System audio output device")}));
  QTest::keyClick(window, Qt::Key_Escape);
  ASSERT_TRUE(WaitFor([output] { return !output->property("popup").value<QObject*>()->property("visible").toBool(); }));

  const QString uid = Interop::NativeClient::IdentityUid();
  ASSERT_EQ(uid.size(), 28);
  const int level = Interop::NativeApi::Current().identity_level();
  // Builds the exact text the line must show, with two spaces after the uid: a level of 8 ends in
  // "  (security level 8)".
  const auto line_for = [&uid](int shown) {
    return uid + QStringLiteral("  (security level ") + QString::number(shown) + u')';
  };
  QQuickItem* line = FindItem(*window, QStringLiteral("IdentityLine"));
  ASSERT_TRUE(line);
  ASSERT_TRUE(WaitFor([&] { return line->property("text").toString() == line_for(level); }))
      << line->property("text").toString().toStdString();

  // Two levels up is a few thousand tries for a new identity: well within the budget.
  QQuickItem* raise = FindItem(*window, QStringLiteral("RaiseButton"));
  ASSERT_TRUE(raise);
  Testing::ScrollAndClick(*window, *raise);
  // Allows up to 30 seconds for the search. The condition also holds before a raise begins, so
  // this relies on the click having started one.
  ASSERT_TRUE(WaitFor([&] { return !main_->Raiser().Running() && raise->isEnabled(); }, 30000));
  const int raised = Interop::NativeApi::Current().identity_level();
  // The search may land above its target, so a start at 8 passes with 10 and with 11.
  EXPECT_GE(raised, level + 2);
  EXPECT_EQ(line->property("text").toString(), line_for(raised));
  // The better counter is in the file, and the file loads again as the same identity.
  EXPECT_NE(ReadAll(identity_file), file_before);
  // Loading replaces the identity in the library, so the two checks after it compare what the file
  // holds, not what the raise left in memory.
  EXPECT_EQ(Interop::NativeMethods::IdentityLoad(identity_file), 1);
  EXPECT_EQ(Interop::NativeApi::Current().identity_level(), raised);
  // A raise improves the level and must leave the uid as it was.
  EXPECT_EQ(Interop::NativeClient::IdentityUid(), uid);

  window->close();
  EXPECT_TRUE(WaitFor([&closed] { return closed; }));
}

}  // namespace
}  // namespace Quorvelle::App::Views
