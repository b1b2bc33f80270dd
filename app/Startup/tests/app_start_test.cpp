// The application object from start to quit, offscreen over the fake native
// library: the theme it starts with, the connection the command line asks
// for, the one shutdown however it quits, and a start that cannot make its
// view model.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>
#include <csignal>

#include "app/App.h"
#include "app/Themes/Theme.h"
#include "app/ViewModels/MainViewModel.h"
#include "app/Views/MainWindowController.h"
#include "app/tests/app_test_environment.h"
#include "app/tests/support/view_model_harness.h"
#include "interop/tests/fake_native_api.h"

namespace Quorvelle::App {
namespace {

using Interop::Testing::Fake;
using Services::AppSettings;

// Gives each test its own environment and fake native library, and puts back the process-wide
// settings and theme that a started application changes. The destructor's body runs before the
// members go, so the restoring happens while the environment and the fake still exist.
class AppStartTest : public ::testing::Test {
 protected:
  AppStartTest() : saved_(AppSettings::Current()) { Themes::Theme::Instance().ApplyTheme(QStringLiteral("Dark")); }
  ~AppStartTest() override {
    AppSettings::Current() = saved_;
    Themes::Theme::Instance().ApplyTheme(QStringLiteral("Dark"));
  }

  void WriteSettings(const QByteArray& json) {
    QDir().mkpath(env_.ConfigRoot());
    ASSERT_TRUE(Services::Testing::WriteAll(env_.SettingsFile(), json));
  }

  // Starts and waits for the checks that follow the window's opening.
  void StartAndOpen(App& app) {
    // Connected before Start, so a signal emitted during the start is not missed.
    bool finished = false;
    QObject::connect(&app, &App::OpeningChecksFinished, [&] { finished = true; });
    QString error;
    ASSERT_TRUE(app.Start(&error)) << error.toStdString();
    // qWaitFor keeps the event loop turning, which results coming back to this thread need. A
    // failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 10000));
  }

  Services::Testing::AppTestEnvironment env_;
  Interop::Testing::ScopedFakeNative native_;
  AppSettings saved_;
};

TEST_F(AppStartTest, TheStoredThemeIsAppliedWhateverItsLetterCase) {
  struct Row {
    const char* stored;
    bool dark;
  };
  // Letter case is ignored, but the whole word must match: "Ligh" gives the dark theme, as the
  // empty text does.
  for (const Row row :
       {Row{"LIGHT", false}, Row{"light", false}, Row{"Dark", true}, Row{"", true}, Row{"Ligh", true}}) {
    SCOPED_TRACE(row.stored);
    WriteSettings(QByteArray(R"({"Theme": ")") + row.stored + "\"}");
    App app({});
    QString error;
    ASSERT_TRUE(app.Start(&error)) << error.toStdString();
    EXPECT_EQ(Themes::Theme::Instance().IsDark(), row.dark);
    // The last two rows expect the dark theme the row before them left, so the theme alone would
    // not show that their file was read. The stored text must also come through unchanged, "LIGHT"
    // staying "LIGHT".
    EXPECT_EQ(AppSettings::Current().Theme, QString::fromUtf8(row.stored)) << "the settings were not loaded";
  }
}

TEST_F(AppStartTest, TheCommandLinesServerIsConnectedOnceTheWindowIsOpen) {
  WriteSettings(R"({"Nickname": "from-settings"})");
  // The empty nickname after --nick gives way to the stored one, hence "from-settings" in the
  // recorded connect.
  App app({QStringLiteral("--profile"), QStringLiteral("p"), QStringLiteral("--connect"),
           QStringLiteral("example.org:9000"), QStringLiteral("--nick"), QString()});
  StartAndOpen(app);

  ASSERT_NE(app.Controller()->Window(), nullptr);
  EXPECT_TRUE(app.Controller()->Window()->isVisible());
  EXPECT_EQ(Fake().connects, (std::vector<std::string>{"example.org 9000 from-settings "}));
  EXPECT_TRUE(Quorvelle::App::Testing::LineTexts(app.ViewModel()->ServerTab())
                  .contains(QStringLiteral("* Connecting to example.org:9000...")));
}

TEST_F(AppStartTest, WithoutConnectOptionsNothingIsConnected) {
  App app({QStringLiteral("--profile"), QStringLiteral("p")});
  StartAndOpen(app);
  EXPECT_FALSE(app.ConnectionTarget());
  EXPECT_TRUE(Fake().connects.empty());
}

TEST_F(AppStartTest, QuittingOrSigtermShutsDownOnceSayingClientClosing) {
  struct Row {
    const char* name;
    std::function<void(App&)> quit;
  };
  const Row rows[] = {
      {"SIGTERM", [](App&) { std::raise(SIGTERM); }},
      {"SIGINT", [](App&) { std::raise(SIGINT); }},
      {"the main window closed", [](App& app) { app.Controller()->OnExit(); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The fake outlives a row, so an earlier row's disconnect would otherwise be counted again.
    Fake().disconnects.clear();
    App app({});
    QString error;
    ASSERT_TRUE(app.Start(&error));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app.Controller()->Window()));
    Fake().state = 2;  // connected
    // Changed in memory only: finding it through Load() after the quit shows that the shutdown
    // wrote the settings.
    AppSettings::Current().Nickname = QStringLiteral("saved at quit");

    // Posted so that it runs inside exec(); a quit asked before the loop starts has no effect.
    QTimer::singleShot(0, [&] { row.quit(app); });
    // A guard, never reached when quitting works: the loop would end with 7.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(7); });
    guard.start(10000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
    // A second quit of the same process changes nothing.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    EXPECT_EQ(QCoreApplication::exec(), 0);

    // Compared after both loops have ended, so a shutdown repeated by the second quit would show
    // as a second entry.
    EXPECT_EQ(Fake().disconnects, (std::vector<std::string>{"client closing"}));
    EXPECT_FALSE(app.ViewModel()->PumpTimer().isActive());
    EXPECT_EQ(AppSettings::Load().Nickname, QStringLiteral("saved at quit"));
    // Put back before app is destroyed at the end of the pass, so neither that nor the next row's
    // start meets the connected state.
    Fake().state = 0;
  }
}

TEST_F(AppStartTest, AStartWithoutANativeClientFailsWithTheReason) {
  // With no handle to create, Start must return false with the native client's own message and
  // leave no controller behind.
  Fake().handle_to_create = nullptr;
  App app({});
  QString error;
  EXPECT_FALSE(app.Start(&error));
  EXPECT_EQ(error, QString::fromLatin1(Interop::NativeClient::kCreateError));
  EXPECT_EQ(app.Controller(), nullptr);
}

}  // namespace
}  // namespace Quorvelle::App
