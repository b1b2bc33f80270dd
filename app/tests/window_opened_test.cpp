// The steps that follow the main window's first showing, against local
// doubles of the sign-in service and the update host.
#include <gtest/gtest.h>

#include <QTest>

#include "app/Services/Shared/ServiceEndpoints.h"
#include "app/Services/SignIn/SteamAuth.h"
#include "app/Startup/WindowOpened.h"
#include "app/ViewModels/MainViewModel.h"
#include "app/tests/support/http_double.h"
#include "app/tests/support/view_model_harness.h"

namespace Quorvelle::App::Startup {
namespace {

using qv::test::HttpDouble;
using Services::Bookmark;
using Services::SteamSession;
using Services::Testing::ScopedEnvironmentVariable;

// Runs the startup steps that follow the window's first showing and checks what they leave behind:
// the session, the server tab's lines, the sound and the requests made. Two local HTTP doubles
// answer for the profile and the update manifest, and environment variables point the services at
// them. A test saves a session if it needs one, sets the answers, makes the view model and only
// then calls Run.
const SteamSession kSession{QStringLiteral("dGlja2V0.sig"), QStringLiteral("76561198000000001"), QStringLiteral("Zoe"),
                            QStringLiteral("av1")};
constexpr char kManifestPath[] = "/quorvelle/manifest.txt";
const QByteArray kNewer = "manifest version=10.0.0 client_url=https:\\/\\/files.example\\/q client_sha256=00ff";
const QString kUpdateLine = QStringLiteral("* Quorvelle 10.0.0 is available (Tools > Check for updates).");
const QString kChangedLine = QStringLiteral("* Your Steam profile changed; sign in again to continue.");

// The doubles are declared before the variables that publish their addresses, so each address
// exists when it is read, and the variables are in place before a test body can make the view
// model.
class WindowOpenedTest : public ::testing::Test {
 protected:
  void MakeViewModel() {
    viewModel_ = &h_.Make();
    // Drops the sounds of making the view model, so that PlayedUpdate reports only those of the
    // steps under test.
    h_.TakeSounds();
  }

  void Run(std::optional<Bookmark> target) {
    bool finished = false;
    RunWindowOpened(*viewModel_, std::move(target), [&] { finished = true; });
    // qWaitFor keeps the event loop turning, which the network answers need, and gives up after 15
    // seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 15000));
  }

  // The server tab's lines after the start line.
  QStringList Lines() { return h_.ServerLines().mid(1); }
  bool PlayedUpdate() { return h_.TakeSounds().contains(QStringLiteral("update")); }

  App::Testing::ViewModelHarness h_;
  HttpDouble service_;
  HttpDouble updates_;
  ScopedEnvironmentVariable serviceAddress_{Services::kSignInServiceVariable, service_.base().toString().toUtf8()};
  ScopedEnvironmentVariable updateAddress_{Services::kUpdateHostVariable, updates_.base().toString().toUtf8()};
  ViewModels::MainViewModel* viewModel_ = nullptr;
};

TEST_F(WindowOpenedTest, AChangedProfileSignsOutThenTheTargetConnectsThenTheUpdateIsAnnounced) {
  // Saved before the view model is made, which is how it comes to start signed in.
  ASSERT_TRUE(Services::SteamAuth::Save(kSession));
  // The name matches the saved session and only the avatar differs, av2 against av1; that alone
  // must sign the user out.
  service_.serve(QStringLiteral("/profile.php"), HttpDouble::Answer(200, R"({"name":"Zoe","avatar":"av2"})"));
  updates_.serve(kManifestPath, HttpDouble::Answer(200, kNewer));
  MakeViewModel();
  ASSERT_TRUE(viewModel_->Steam());
  Bookmark target;
  target.Host = QStringLiteral("example.org");
  target.Port = 9000;

  Run(target);

  EXPECT_FALSE(viewModel_->Steam());
  // The exact order is checked: profile, then connection, then update.
  EXPECT_EQ(Lines(), (QStringList{kChangedLine, QStringLiteral("* Connecting to example.org:9000..."), kUpdateLine}));
  EXPECT_TRUE(PlayedUpdate());
  EXPECT_EQ(service_.requests().size(), 1);
  EXPECT_EQ(updates_.requests().size(), 1);
}

TEST_F(WindowOpenedTest, AnUnchangedProfileStaysSignedInAndNoTargetNoUpdateAddNothing) {
  ASSERT_TRUE(Services::SteamAuth::Save(kSession));
  service_.serve(QStringLiteral("/profile.php"), HttpDouble::Answer(200, R"({"name":"Zoe","avatar":"av1"})"));
  updates_.serve(kManifestPath, HttpDouble::Answer(200, "manifest version=1.0.0 client_url=x client_sha256=00"));
  MakeViewModel();

  Run(std::nullopt);

  EXPECT_EQ(viewModel_->Steam(), kSession);
  EXPECT_EQ(Lines(), QStringList());
  EXPECT_FALSE(PlayedUpdate());
  EXPECT_EQ(service_.requests().size(), 1);
}

TEST_F(WindowOpenedTest, WithoutASessionTheProfileIsNotAskedAndAFailedCheckStaysQuiet) {
  updates_.serve(kManifestPath, HttpDouble::Answer(500, "down"));
  MakeViewModel();

  // A default Bookmark is still a target, unlike nullopt, and connects to the address expected
  // below.
  Run(Bookmark());

  EXPECT_EQ(Lines(), QStringList{QStringLiteral("* Connecting to 127.0.0.1:9987...")});
  EXPECT_TRUE(service_.requests().isEmpty());
  // One request: the 500 answer is neither tried again nor reported in the tab.
  EXPECT_EQ(updates_.requests().size(), 1);
}

}  // namespace
}  // namespace Quorvelle::App::Startup
