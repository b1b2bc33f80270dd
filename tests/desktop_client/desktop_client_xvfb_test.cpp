// The desktop client as a user runs it: the real program on an X server,
// connected to the test server in room mode, stopped the way a session ends
// it (SIGTERM), and pushed to talk with a real key press.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tools/testserver/room_channels.h"
#include "tools/testserver/test_server.h"

namespace {

using qv::testserver::ServerOptions;
using qv::testserver::TestServer;

constexpr int kStartTimeoutMs = 30000;

QString PathOf(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// One run of the client: its own settings, data and runtime folders, so
// nothing of the user's (or of another run) is read or written.
class ClientRun {
 public:
  explicit ClientRun(uint16_t port) : port_(port) {
    for (const char* dir : {"config", "data", "runtime"}) QDir().mkpath(PathOf(home_ / dir));
    QFile::setPermissions(PathOf(home_ / "runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }
  ~ClientRun() {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished(5000);
    }
  }

  // Settings in place before the client starts.
  void WriteSettings(const QByteArray& json) {
    QDir().mkpath(PathOf(home_ / "config" / "Quorvelle"));
    QFile file(PathOf(home_ / "config" / "Quorvelle" / "settings.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(json);
  }

  void Start() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), PathOf(home_ / "config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), PathOf(home_ / "data"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), PathOf(home_ / "runtime"));
    env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Under AddressSanitizer the whole program on X loads system plugins
    // (D-Bus, input methods) that are unloaded before the leak check runs, so
    // their allocations cannot even be named in a suppression. Our own code's
    // leaks are checked by the offscreen tests; here memory errors still
    // abort the client.
    if (env.contains(QStringLiteral("ASAN_OPTIONS"))) {
      env.insert(QStringLiteral("ASAN_OPTIONS"), env.value(QStringLiteral("ASAN_OPTIONS")) +
                                                     QStringLiteral(":detect_leaks=0"));
    }
    process_.setProcessEnvironment(env);
    // Standard error is read (and passed on) so warnings fail the test.
    process_.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    QObject::connect(&process_, &QProcess::readyReadStandardError, [this] { TakeStandardError(); });
    process_.start(QStringLiteral(QV_CLIENT_PATH),
                   {QStringLiteral("--connect"), QStringLiteral("localhost:%1").arg(port_), QStringLiteral("--nick"),
                    QStringLiteral("smoke")});
    ASSERT_TRUE(process_.waitForStarted(10000));
  }

  QProcess& process() { return process_; }

  // The lines on the client's standard error that are warnings of the QML
  // engine or of a model's index checks; call once the client has ended.
  QStringList QtWarnings() {
    TakeStandardError();
    QStringList warnings;
    for (const QString& line : QString::fromLocal8Bit(standard_error_).split(QLatin1Char('\n'))) {
      if (line.contains(QLatin1String(".qml:")) || line.contains(QLatin1String("qt.qml")) ||
          line.contains(QLatin1String("checkindex"), Qt::CaseInsensitive)) {
        warnings << line;
      }
    }
    return warnings;
  }

 private:
  void TakeStandardError() {
    const QByteArray chunk = process_.readAllStandardError();
    std::fwrite(chunk.constData(), 1, static_cast<size_t>(chunk.size()), stderr);
    standard_error_ += chunk;
  }

  uint16_t port_;
  qv::test::TempDir home_;
  QProcess process_;
  QByteArray standard_error_;
};

// Runs xdotool and gives its standard output, trimmed; none when it failed.
std::optional<QString> Xdotool(const QStringList& arguments) {
  QProcess tool;
  tool.start(QStringLiteral(QV_XDOTOOL), arguments);
  if (!tool.waitForFinished(15000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
    return std::nullopt;
  }
  return QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed();
}

// The X window id of the client's main window, once it exists. A search can
// fail on an X error while windows come and go, so it is asked again until
// the start-up limit.
std::optional<QString> MainWindowId() {
  std::optional<QString> id;
  const bool found = QTest::qWaitFor(
      [&] {
        const std::optional<QString> ids =
            Xdotool({QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^Quorvelle$")});
        if (ids && !ids->isEmpty()) id = ids->section(QLatin1Char('\n'), 0, 0);
        return id.has_value();
      },
      kStartTimeoutMs);
  return found ? id : std::nullopt;
}

bool HasCommand(const TestServer& server, uint16_t client, const std::string& text) {
  const std::vector<std::string> commands = server.commands_from(client);
  return std::find(commands.begin(), commands.end(), text) != commands.end();
}

class DesktopClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ServerOptions options;
    options.port = 0;
    options.room = true;
    server_ = std::make_unique<TestServer>(options);
    ASSERT_TRUE(server_->start()) << server_->error();
  }

  // The id of the first client the server welcomed.
  uint16_t WaitForWelcome() {
    const bool welcomed = QTest::qWaitFor([&] { return !server_->welcomed_clients().empty(); }, kStartTimeoutMs);
    EXPECT_TRUE(welcomed) << "the client was never welcomed";
    return welcomed ? server_->welcomed_clients().front() : 0;
  }

  std::unique_ptr<TestServer> server_;
};

// The whole X screen once two grabs a little apart agree, so the picture
// shows what the client drew after the last message reached it.
QImage SettledScreen() {
  QScreen* screen = QGuiApplication::primaryScreen();
  QImage previous = screen->grabWindow(0).toImage();
  for (int attempt = 0; attempt < 50; ++attempt) {
    QTest::qWait(200);
    QImage current = screen->grabWindow(0).toImage();
    if (current == previous) return current;
    previous = std::move(current);
  }
  return previous;
}

// The picture of the chat and the notice is for a person to look at: what the
// lines say is checked offscreen by the view tests, which can read the items.
TEST_F(DesktopClientTest, ConnectsPicturesChatAndNoticeAndLeavesCleanlyOnSigterm) {
  ClientRun run(server_->port());
  run.Start();
  const uint16_t id = WaitForWelcome();
  ASSERT_NE(id, 0);
  EXPECT_TRUE(MainWindowId()) << "no main window on the screen";

  // A channel chat shows in the channel tab the client opens on joining; the
  // notice goes to the server tab, which gets its unread mark.
  server_->send_command(id, "chat scope=2 cid=" + std::to_string(qv::testserver::kLobbyChannelId) +
                                " from=Echo fromuid=echo msg=Hello\\sfrom\\sthe\\sroom");
  server_->send_command(id, "notice msg=The\\sserver\\srestarts\\sat\\snoon");

  const QImage screen = SettledScreen();
  ASSERT_FALSE(screen.isNull());
  QDir().mkpath(QStringLiteral(QV_SCREENSHOT_DIR));
  const QString shot = QStringLiteral(QV_SCREENSHOT_DIR "/desktop-client-connected.png");
  EXPECT_TRUE(screen.save(shot)) << shot.toStdString();

  run.process().terminate();  // SIGTERM
  ASSERT_TRUE(run.process().waitForFinished(15000));
  EXPECT_EQ(run.process().exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(run.process().exitCode(), 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return HasCommand(*server_, id, "disconnect msg=client\\sclosing"); }, 5000));
  const QStringList warnings = run.QtWarnings();
  EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
}

TEST_F(DesktopClientTest, HoldingLeftControlTransmitsAndLettingGoEndsTheTalk) {
  ClientRun run(server_->port());
  run.WriteSettings(R"({"InputMode": "PushToTalk"})");
  run.Start();
  const uint16_t id = WaitForWelcome();
  ASSERT_NE(id, 0);

  const std::optional<QString> window = MainWindowId();
  ASSERT_TRUE(window) << "no main window on the screen";
  // No window manager runs: give the window the keyboard focus directly.
  ASSERT_TRUE(Xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), *window}));
  EXPECT_TRUE(server_->voice_from(id).empty()) << "push to talk sent voice before the key went down";

  ASSERT_TRUE(Xdotool({QStringLiteral("keydown"), QStringLiteral("Control_L")}));
  const bool talking = QTest::qWaitFor([&] { return server_->voice_from(id).size() >= 5; }, 10000);
  Xdotool({QStringLiteral("keyup"), QStringLiteral("Control_L")});
  ASSERT_TRUE(talking) << "no voice while the key was held";

  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        const auto voice = server_->voice_from(id);
        return !voice.empty() && voice.back().size() == 3;
      },
      5000))
      << "the release did not end the talk";

  run.process().terminate();
  ASSERT_TRUE(run.process().waitForFinished(15000));
  EXPECT_EQ(run.process().exitCode(), 0);
  const QStringList warnings = run.QtWarnings();
  EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
}

// A display that cannot be opened ends the client with a plain message and
// status 1 (not Qt's abort), whether the platform was named or left to Qt.
TEST(DesktopClientStartTest, ADisplayThatCannotBeOpenedEndsItWithStatusOne) {
  for (const char* platform : {"", "xcb"}) {
    SCOPED_TRACE(platform);
    qv::test::TempDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), PathOf(home / "config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), PathOf(home / "data"));
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":99999"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    if (*platform) env.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(platform));
    QProcess client;
    client.setProcessEnvironment(env);
    client.start(QStringLiteral(QV_CLIENT_PATH), {});
    ASSERT_TRUE(client.waitForFinished(kStartTimeoutMs));
    const QString errors = QString::fromLocal8Bit(client.readAllStandardError());
    EXPECT_EQ(client.exitStatus(), QProcess::NormalExit) << errors.toStdString();
    EXPECT_EQ(client.exitCode(), 1) << errors.toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("quorvelle: cannot open the display \":99999\""))) << errors.toStdString();
  }
}

}  // namespace
