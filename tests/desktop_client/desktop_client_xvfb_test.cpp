// The desktop client as a user runs it: the real program on an X server,
// connected to the test server in room mode, stopped the way a session ends
// it (SIGTERM), and pushed to talk with a real key press.
#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QJsonObject>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/client.h"
#include "core/identity.h"
#include "tests/desktop_client/accessibility_session.h"
#include "tests/desktop_client/accessible_tree.h"
#include "tests/desktop_client/client_in_room.h"
#include "tests/desktop_client/client_under_x.h"
#include "tests/desktop_client/screen_reader.h"
#include "tests/qt_support/x_keyboard.h"
#include "tools/testserver/room_channels.h"
#include "tools/testserver/test_server.h"

namespace {

using qv::desktop::AccessibilitySession;
using qv::desktop::ByRole;
using qv::desktop::ChildNames;
using qv::desktop::ClientInRoom;
using qv::desktop::ClientRun;
using qv::desktop::Find;
using qv::desktop::Joined;
using qv::desktop::kClientStartMs;
using qv::desktop::Xdotool;
using qv::testserver::TestServer;

QString PathOf(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// The X window id of the client's main window, once it exists.
std::optional<QString> MainWindowId() { return qv::desktop::WaitForMainWindow(kClientStartMs); }

bool HasCommand(const TestServer& server, uint16_t client, const std::string& text) {
  const std::vector<std::string> commands = server.commands_from(client);
  return std::find(commands.begin(), commands.end(), text) != commands.end();
}

class DesktopClientTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(room_.StartServer(), ""); }

  // Starts the client and waits for the server to welcome it.
  std::string Connect(const QProcessEnvironment& variables = {}) {
    return room_.Connect(variables, QStringLiteral("smoke"), kClientStartMs);
  }

  // Connects with push to talk chosen and gives the main window the keyboard
  // focus directly (no window manager runs): empty, or what failed.
  std::string ConnectForPushToTalk() {
    if (!room_.client().WriteSettings(R"({"InputMode": "PushToTalk"})")) return "the settings could not be written";
    if (std::string failed = Connect(); !failed.empty()) return failed;
    const std::optional<QString> window = MainWindowId();
    if (!window) return "no main window on the screen";
    if (!Xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), *window})) {
      return "the main window did not take the focus";
    }
    return {};
  }

  ClientInRoom room_;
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

// The lines of the chat list now shown, as the reader reads them.
std::vector<QString> ShownChatLines(const QJsonObject& application) {
  const std::optional<QJsonObject> list = Find(application, QStringLiteral("list"), QStringLiteral("Chat"));
  return list ? ChildNames(*list) : std::vector<QString>();
}
std::vector<QString> TabTitles(const QJsonObject& application) {
  const std::vector<QJsonObject> strips = ByRole(application, QStringLiteral("page tab list"));
  return strips.empty() ? std::vector<QString>() : ChildNames(strips.front());
}
bool AnyMatches(const std::vector<QString>& texts, const QRegularExpression& pattern) {
  return std::any_of(texts.begin(), texts.end(), [&](const QString& text) { return pattern.match(text).hasMatch(); });
}

// What the window shows is read as a screen reader reads it (the texts a
// sighted user sees); the picture is for a person to look at.
TEST_F(DesktopClientTest, ShowsChatAndNoticeSendsTypedChatAndLeavesCleanlyOnSigterm) {
  AccessibilitySession session;
  ASSERT_EQ(session.Start().toStdString(), "");
  ClientRun& run = room_.client();
  ASSERT_EQ(Connect(session.ClientVariables()), "");
  const uint16_t id = room_.client_id();
  const std::optional<QString> window = MainWindowId();
  ASSERT_TRUE(window) << "no main window on the screen";
  const auto read = [&] { return qv::desktop::ReadApplication(session, run.pid()).value_or(QJsonObject()); };

  // A channel chat shows in the channel tab the client opens on joining; the
  // notice goes to the server tab, which gets its unread mark.
  room_.server().send_command(id, "chat scope=2 cid=" + std::to_string(qv::testserver::kLobbyChannelId) +
                                      " from=Echo fromuid=echo msg=Hello\\sfrom\\sthe\\sroom");
  room_.server().send_command(id, "notice msg=The\\sserver\\srestarts\\sat\\snoon");
  const QRegularExpression echoed(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d <Echo> Hello from the room$"));
  const std::vector<QString> marked_tabs = {"Quorvelle test room *", "Lobby"};
  QJsonObject application;
  [[maybe_unused]] const bool shown = QTest::qWaitFor(
      [&] {
        application = read();
        return AnyMatches(ShownChatLines(application), echoed) && TabTitles(application) == marked_tabs;
      },
      kClientStartMs);
  EXPECT_TRUE(AnyMatches(ShownChatLines(application), echoed)) << Joined(ShownChatLines(application));
  EXPECT_EQ(Joined(TabTitles(application)), Joined(marked_tabs));

  // Picked, the server tab shows the notice and loses its mark.
  const std::optional<QJsonObject> server_tab = qv::desktop::FindShowing(application, "Quorvelle test room *");
  ASSERT_TRUE(server_tab) << Joined(TabTitles(application));
  ASSERT_TRUE(qv::desktop::ClickAtScreen(*qv::desktop::CentreOf(*server_tab)));
  const QRegularExpression notice(QStringLiteral("The server restarts at noon$"));
  const std::vector<QString> plain_tabs = {"Quorvelle test room", "Lobby"};
  [[maybe_unused]] const bool switched = QTest::qWaitFor(
      [&] {
        application = read();
        return AnyMatches(ShownChatLines(application), notice) && TabTitles(application) == plain_tabs;
      },
      kClientStartMs);
  EXPECT_TRUE(AnyMatches(ShownChatLines(application), notice)) << Joined(ShownChatLines(application));
  EXPECT_FALSE(AnyMatches(ShownChatLines(application), echoed)) << "the channel's line shows in the server tab";
  EXPECT_EQ(Joined(TabTitles(application)), Joined(plain_tabs));

  // A line typed into the chat box and sent with Return reaches the server.
  qv::desktop::ChatProbe probe(room_.server(), id, *window);
  ASSERT_TRUE(probe.FocusChatBox());
  EXPECT_TRUE(probe.Answer(kClientStartMs)) << "the typed line never reached the server";

  QDir().mkpath(QStringLiteral(QV_SCREENSHOT_DIR));
  const QString shot = QStringLiteral(QV_SCREENSHOT_DIR "/desktop-client-connected.png");
  EXPECT_TRUE(SettledScreen().save(shot)) << shot.toStdString();

  run.process().terminate();  // SIGTERM
  ASSERT_TRUE(run.process().waitForFinished(15000));
  EXPECT_EQ(run.process().exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(run.process().exitCode(), 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return HasCommand(room_.server(), id, "disconnect msg=client\\sclosing"); }, 5000));
  const QStringList warnings = run.QtWarnings();
  EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
}

TEST_F(DesktopClientTest, HoldingLeftControlTransmitsAndLettingGoEndsTheTalk) {
  ClientRun& run = room_.client();
  ASSERT_EQ(ConnectForPushToTalk(), "");
  const uint16_t id = room_.client_id();
  EXPECT_TRUE(room_.server().voice_from(id).empty()) << "push to talk sent voice before the key went down";

  ASSERT_TRUE(Xdotool({QStringLiteral("keydown"), QStringLiteral("Control_L")}));
  const bool talking = QTest::qWaitFor([&] { return room_.server().voice_from(id).size() >= 5; }, 10000);
  Xdotool({QStringLiteral("keyup"), QStringLiteral("Control_L")});
  ASSERT_TRUE(talking) << "no voice while the key was held";

  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        const auto voice = room_.server().voice_from(id);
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

// The default key is the left Control key only. Each key is pressed alone, as
// a keyboard sends it (xdotool would press the left key with the right one).
// With the right key held the left one starts the talk; letting go of the
// right key must not end it while the left one is still held, as it would if
// the right key counted as the left one.
TEST_F(DesktopClientTest, TheRightControlKeyDoesNotCountAsTheLeftOne) {
  constexpr uint32_t kControlLeft = 0xffe3;
  constexpr uint32_t kControlRight = 0xffe4;
  ClientRun& run = room_.client();
  ASSERT_EQ(ConnectForPushToTalk(), "");
  const uint16_t id = room_.client_id();
  qv::test::XKeyboard keys;
  ASSERT_TRUE(keys.Ready()) << "no XTEST on the X server";
  const auto ended = [&](size_t first) {
    const auto voice = room_.server().voice_from(id);
    return std::any_of(voice.begin() + static_cast<std::ptrdiff_t>(std::min(first, voice.size())), voice.end(),
                       [](const auto& payload) { return payload.size() == 3; });
  };

  ASSERT_TRUE(keys.Press(kControlRight));
  ASSERT_TRUE(keys.Press(kControlLeft));
  const bool talking = QTest::qWaitFor([&] { return room_.server().voice_from(id).size() >= 5; }, 10000);
  ASSERT_TRUE(keys.Release(kControlRight));
  const size_t at_right_release = room_.server().voice_from(id).size();
  // Half a second more of voice, with no end of talk in it.
  const bool went_on =
      QTest::qWaitFor([&] { return ended(0) || room_.server().voice_from(id).size() >= at_right_release + 25; }, 10000);
  keys.Release(kControlLeft);
  ASSERT_TRUE(talking) << "no voice while the left key was held";
  EXPECT_TRUE(went_on && !ended(0)) << "letting go of the right key ended the talk";
  EXPECT_TRUE(QTest::qWaitFor([&] { return ended(at_right_release); }, 5000))
      << "the left key's release did not end it";

  run.process().terminate();
  ASSERT_TRUE(run.process().waitForFinished(15000));
  EXPECT_EQ(run.process().exitCode(), 0);
}

// Pixels of the talking mark's lime green on the screen: the client's own
// row is not talking (its dummy microphone is silent), so they are another's.
int TalkingMarkPixels() {
  const QImage screen = SettledScreen();
  int count = 0;
  for (int y = 0; y < screen.height(); ++y) {
    for (int x = 0; x < screen.width(); ++x) {
      const QRgb pixel = screen.pixel(x, y);
      const auto near = [](int a, int b) { return std::abs(a - b) <= 3; };
      if (near(qRed(pixel), 0x32) && near(qGreen(pixel), 0xCD) && near(qBlue(pixel), 0x32)) ++count;
    }
  }
  return count;
}

// Another client in the lobby talks through the room server: its row's mark
// turns green in the window while it talks, and back when its talk ends.
TEST_F(DesktopClientTest, AnotherClientsRowLightsUpWhileItTalks) {
  ClientRun& run = room_.client();
  ASSERT_EQ(Connect(), "");
  ASSERT_TRUE(MainWindowId()) << "no main window on the screen";

  qputenv("SDL_AUDIODRIVER", "dummy");
  qv::Client talker;
  ASSERT_TRUE(talker.connect("127.0.0.1", room_.server().port(), "talker", "", qv::Identity::generate()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return talker.status() == qv::kConnected; }, kClientStartMs));
  ASSERT_TRUE(talker.audio().running()) << "the talker needs the dummy devices";
  const uint16_t talker_id = talker.client_id();
  ASSERT_TRUE(QTest::qWaitFor([&] { return room_.server().welcomed_clients().size() == 2; }, kClientStartMs));
  EXPECT_EQ(TalkingMarkPixels(), 0) << "nobody talks yet";

  talker.audio().input_mode.store(2);  // continuous: the dummy's silence goes out as voice
  ASSERT_TRUE(QTest::qWaitFor([&] { return room_.server().voice_from(talker_id).size() >= 5; }, 10000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return TalkingMarkPixels() > 0; }, 10000)) << "the talker's row stayed grey";

  talker.audio().input_mode.store(0);  // voice activation: the silence ends the talk
  EXPECT_TRUE(QTest::qWaitFor([&] { return TalkingMarkPixels() == 0; }, 10000)) << "the row stayed green";
  talker.disconnect("done");

  run.process().terminate();
  ASSERT_TRUE(run.process().waitForFinished(15000));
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
    client.start(qv::desktop::BuiltClient(), {});
    ASSERT_TRUE(client.waitForFinished(kClientStartMs));
    const QString errors = QString::fromLocal8Bit(client.readAllStandardError());
    EXPECT_EQ(client.exitStatus(), QProcess::NormalExit) << errors.toStdString();
    EXPECT_EQ(client.exitCode(), 1) << errors.toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("quorvelle: cannot open the display \":99999\"")))
        << errors.toStdString();
  }
}

// Xvfb has no graphics processor: OpenGL, where it can be made at all, is a
// software rasteriser, so the client draws with Qt Quick's software backend
// and says so at start.
TEST_F(DesktopClientTest, WithoutAGraphicsProcessorDrawsWithTheSoftwareBackend) {
  ClientRun& run = room_.client();
  ASSERT_TRUE(run.Start());
  QByteArray errors;
  const bool noted = QTest::qWaitFor(
      [&] {
        errors = run.Errors();
        return errors.contains("backend");
      },
      kClientStartMs);
  ASSERT_TRUE(noted) << "no start-up note on the scene backend: " << errors.toStdString();
  EXPECT_TRUE(errors.contains("drawing with Qt Quick's software backend")) << errors.toStdString();
  EXPECT_TRUE(MainWindowId()) << "no main window on the screen";
}

}  // namespace
