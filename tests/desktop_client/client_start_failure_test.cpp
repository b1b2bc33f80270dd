// Starts that cannot open a window: the client says why in one line of its
// own, with Qt's reason where the display is not the cause, ends with status
// 1 rather than Qt's abort, and leaves no process behind (the renderer
// probe's child is reaped before the exit). No X server is needed.
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <cerrno>
#include <string>

#include "tests/desktop_client/client_under_x.h"
#include "tests/support/temp_dir.h"

namespace qv::desktop {
namespace {

constexpr int kFinishTimeoutMs = 60000;

struct StartCase {
  const char* name;
  const char* display;   // nullptr: DISPLAY unset
  const char* platform;  // nullptr: QT_QPA_PLATFORM unset
  const char* line;      // the whole of standard error
};

void PrintTo(const StartCase& row, std::ostream* os) { *os << row.name; }

class ClientStartFailureTest : public testing::TestWithParam<StartCase> {
 protected:
  // Orphans of the client become this process's children, so a child it
  // left running or unreaped is seen here.
  static void SetUpTestSuite() { ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0); }
};

TEST_P(ClientStartFailureTest, SaysWhyInOneLineAndLeavesNoProcessBehind) {
  const StartCase& row = GetParam();
  qv::test::TempDir home;
  for (const char* dir : {"config", "data", "runtime"}) std::filesystem::create_directories(home / dir);
  std::filesystem::permissions(home / "runtime", std::filesystem::perms::owner_all);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString((home / "config").string()));
  env.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString((home / "data").string()));
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString((home / "runtime").string()));
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "QT_QUICK_BACKEND", "QSG_RHI_BACKEND"}) {
    env.remove(QString::fromLatin1(name));
  }
  if (row.display) env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(row.display));
  if (row.platform) env.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(row.platform));

  QProcess client;
  client.setProcessEnvironment(env);
  client.start(BuiltClient(), {});
  ASSERT_TRUE(client.waitForFinished(kFinishTimeoutMs));
  const QString errors = QString::fromLocal8Bit(client.readAllStandardError());
  EXPECT_EQ(client.exitStatus(), QProcess::NormalExit) << errors.toStdString();
  EXPECT_EQ(client.exitCode(), 1) << errors.toStdString();
  EXPECT_EQ(errors.toStdString(), std::string(row.line) + "\n");

  // Nothing of the client's is left: no child still running, none unreaped.
  int status = 0;
  const pid_t left = waitpid(-1, &status, WNOHANG);
  const int error = errno;
  EXPECT_EQ(left, -1) << "the client left a process behind";
  EXPECT_EQ(error, ECHILD);
  // A child left running fails on the display too, soon; the next row must
  // not find it.
  while (waitpid(-1, &status, 0) > 0) {
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Starts, ClientStartFailureTest, testing::Values(
    StartCase{"no_display_variable", nullptr, nullptr, "quorvelle: cannot open the display: DISPLAY is not set"},
    StartCase{"a_display_nobody_serves", ":99999", nullptr, "quorvelle: cannot open the display \":99999\""},
    StartCase{"the_x_platform_named", ":99999", "xcb", "quorvelle: cannot open the display \":99999\""},
    StartCase{"a_platform_that_does_not_exist", ":99999", "nosuchplatform",
              "quorvelle: cannot start: Could not find the Qt platform plugin \"nosuchplatform\" in \"\""}),
    [](const testing::TestParamInfo<StartCase>& row) { return std::string(row.param.name); });
// clang-format on

}  // namespace
}  // namespace qv::desktop
