// The desktop client as a screen reader reads it: the real program on an X
// server, on a private session bus with the accessibility bus, read through
// that bus by the system's reader library while a second client joins and
// moves between the room's channels.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/client.h"
#include "core/identity.h"
#include "tests/support/temp_dir.h"
#include "tools/testserver/room_channels.h"
#include "tools/testserver/test_server.h"

namespace {

using qv::testserver::ServerOptions;
using qv::testserver::TestServer;

constexpr int kWaitMs = 20000;
const QString kBusLauncher = QStringLiteral("/usr/libexec/at-spi-bus-launcher");
// The reader library is the distribution's, for its own Python only.
const QString kSystemPython = QStringLiteral("/usr/bin/python3");

QString PathOf(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// A session bus of our own with the accessibility bus on it, so the client
// and the reader meet there and the machine's own session is never touched.
class AccessibilityBus {
 public:
  // Why the client cannot be read here; empty when it can.
  static QString Missing() {
    if (!QFileInfo(kBusLauncher).isExecutable()) return kBusLauncher + QStringLiteral(" is not installed");
    QProcess probe;
    probe.start(kSystemPython, {QStringLiteral("-c"), QStringLiteral("import pyatspi")});
    if (!probe.waitForFinished(30000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0) {
      return QStringLiteral("the reader library pyatspi is not installed for ") + kSystemPython;
    }
    return {};
  }

  ~AccessibilityBus() {
    if (launcher_.state() != QProcess::NotRunning) {
      launcher_.terminate();
      if (!launcher_.waitForFinished(5000)) launcher_.kill();
    }
    if (daemon_pid_ > 0) ::kill(static_cast<pid_t>(daemon_pid_), SIGTERM);
  }

  // Starts the session bus and the accessibility bus on it.
  bool Start() {
    QProcess launch;
    launch.start(QStringLiteral("dbus-launch"), {});
    if (!launch.waitForFinished(15000) || launch.exitCode() != 0) return false;
    for (const QString& line : QString::fromLocal8Bit(launch.readAllStandardOutput()).split(QLatin1Char('\n'))) {
      const qsizetype equals = line.indexOf(QLatin1Char('='));
      if (equals < 0) continue;
      const QString key = line.left(equals);
      const QString value = line.mid(equals + 1).trimmed();
      if (key == QLatin1String("DBUS_SESSION_BUS_ADDRESS")) address_ = value;
      if (key == QLatin1String("DBUS_SESSION_BUS_PID")) daemon_pid_ = value.toLongLong();
    }
    if (address_.isEmpty() || daemon_pid_ <= 0) return false;
    launcher_.setProcessEnvironment(Environment());
    launcher_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    launcher_.setStandardOutputFile(QProcess::nullDevice());
    launcher_.start(kBusLauncher, {QStringLiteral("--launch-immediately")});
    return launcher_.waitForStarted(10000);
  }

  // The system environment with this bus as the session bus.
  QProcessEnvironment Environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
    return env;
  }

 private:
  QString address_;
  qint64 daemon_pid_ = 0;
  QProcess launcher_;
};

// The client with its own settings, data and runtime folders, telling the
// accessibility bus about its window whether or not a reader asked first.
class ReadableClient {
 public:
  ReadableClient(const AccessibilityBus& bus, uint16_t port, const QString& nickname) {
    for (const char* dir : {"config", "data", "runtime"}) QDir().mkpath(PathOf(home_ / dir));
    QFile::setPermissions(PathOf(home_ / "runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = bus.Environment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), PathOf(home_ / "config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), PathOf(home_ / "data"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), PathOf(home_ / "runtime"));
    env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    if (env.contains(QStringLiteral("ASAN_OPTIONS"))) {
      // As in the other end-to-end test: system plugins unloaded before the
      // leak check cannot be named in a suppression.
      env.insert(QStringLiteral("ASAN_OPTIONS"),
                 env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
    }
    reader_env_ = bus.Environment();
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::ForwardedChannels);
    process_.start(
        QStringLiteral(QV_CLIENT_PATH),
        {QStringLiteral("--connect"), QStringLiteral("localhost:%1").arg(port), QStringLiteral("--nick"), nickname});
  }
  ~ReadableClient() {
    if (process_.state() != QProcess::NotRunning) {
      process_.terminate();
      if (!process_.waitForFinished(10000)) process_.kill();
      process_.waitForFinished(5000);
    }
  }

  bool started() { return process_.waitForStarted(10000); }

  // What a screen reader finds of the client's window now; none while the
  // client is not (yet) listed on the bus.
  std::optional<QJsonObject> Read() const {
    QProcess reader;
    reader.setProcessEnvironment(reader_env_);
    reader.start(kSystemPython, {QStringLiteral(QV_ACCESSIBLE_READER), QString::number(process_.processId())});
    if (!reader.waitForFinished(30000) || reader.exitStatus() != QProcess::NormalExit || reader.exitCode() != 0) {
      return std::nullopt;
    }
    const QJsonDocument document = QJsonDocument::fromJson(reader.readAllStandardOutput());
    if (!document.isObject()) return std::nullopt;
    return document.object();
  }

 private:
  qv::test::TempDir home_;
  QProcessEnvironment reader_env_;
  QProcess process_;
};

QString NameOf(const QJsonObject& node) { return node.value(QStringLiteral("name")).toString(); }
QString RoleOf(const QJsonObject& node) { return node.value(QStringLiteral("role")).toString(); }
QJsonArray ChildrenOf(const QJsonObject& node) { return node.value(QStringLiteral("children")).toArray(); }
bool HasState(const QJsonObject& node, const QString& state) {
  return node.value(QStringLiteral("states")).toArray().contains(state);
}

// Every object of that role, depth first.
void CollectByRole(const QJsonObject& node, const QString& role, std::vector<QJsonObject>& found) {
  if (RoleOf(node) == role) found.push_back(node);
  for (const QJsonValue child : ChildrenOf(node)) CollectByRole(child.toObject(), role, found);
}
std::vector<QJsonObject> ByRole(const QJsonObject& root, const QString& role) {
  std::vector<QJsonObject> found;
  CollectByRole(root, role, found);
  return found;
}
std::optional<QJsonObject> Find(const QJsonObject& root, const QString& role, const QString& name) {
  for (const QJsonObject& node : ByRole(root, role)) {
    if (NameOf(node) == name) return node;
  }
  return std::nullopt;
}
std::vector<QString> ChildNames(const QJsonObject& node) {
  std::vector<QString> names;
  for (const QJsonValue child : ChildrenOf(node)) names.push_back(NameOf(child.toObject()));
  return names;
}

std::string Joined(const std::vector<QString>& names) {
  QStringList list(names.begin(), names.end());
  return ("\"" + list.join(QStringLiteral("\", \"")) + "\"").toStdString();
}

// The rows of the server tree as read: the tree's items, in order.
std::vector<QJsonObject> TreeRows(const QJsonObject& window) {
  std::vector<QJsonObject> rows;
  if (const auto tree = Find(window, QStringLiteral("tree"), QStringLiteral("Server tree"))) {
    for (const QJsonValue row : ChildrenOf(*tree)) rows.push_back(row.toObject());
  }
  return rows;
}
std::vector<QString> TreeRowNames(const QJsonObject& window) {
  std::vector<QString> names;
  for (const QJsonObject& row : TreeRows(window)) names.push_back(NameOf(row));
  return names;
}

class DesktopClientAccessibilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const QString missing = AccessibilityBus::Missing();
    if (!missing.isEmpty()) GTEST_SKIP() << missing.toStdString();
    bus_ = std::make_unique<AccessibilityBus>();
    ASSERT_TRUE(bus_->Start()) << "no private session bus with the accessibility bus";
    ServerOptions options;
    options.port = 0;
    options.room = true;
    server_ = std::make_unique<TestServer>(options);
    ASSERT_TRUE(server_->start()) << server_->error();
    client_ = std::make_unique<ReadableClient>(*bus_, server_->port(), QStringLiteral("alice"));
    ASSERT_TRUE(client_->started());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server_->welcomed_clients().empty(); }, kWaitMs))
        << "the client was never welcomed";
    alice_ = server_->welcomed_clients().front();
  }

  // Reads the window until `holds` is true of it; the last reading either way.
  template <typename Condition>
  QJsonObject ReadUntil(Condition holds) {
    QJsonObject last;
    // A reading that never holds is reported by the caller's checks on it.
    [[maybe_unused]] const bool held = QTest::qWaitFor(
        [&] {
          if (const auto window = client_->Read()) last = *window;
          return holds(last);
        },
        kWaitMs);
    return last;
  }

  // Reads the tree until it shows exactly these rows, then checks what a
  // screen reader must get in any case: each person once, no row unnamed.
  void ExpectTreeRows(const std::vector<QString>& expected, const std::vector<QString>& people) {
    const QJsonObject window = ReadUntil([&](const QJsonObject& w) { return TreeRowNames(w) == expected; });
    const std::vector<QString> rows = TreeRowNames(window);
    EXPECT_EQ(Joined(rows), Joined(expected));
    for (const QString& person : people) {
      const auto count = std::count_if(rows.begin(), rows.end(), [&](const QString& row) {
        return row == person || row.startsWith(person + QLatin1Char(' '));
      });
      EXPECT_EQ(count, 1) << person.toStdString() << " in " << Joined(rows);
    }
    EXPECT_EQ(std::count(rows.begin(), rows.end(), QString()), 0) << "nameless rows in " << Joined(rows);
  }

  // A second person, through the native client as the application drives it.
  std::unique_ptr<qv::Client> Join(const std::string& nickname) {
    auto client = std::make_unique<qv::Client>();
    EXPECT_TRUE(client->connect("127.0.0.1", server_->port(), nickname, "", identity_));
    return client;
  }

  std::unique_ptr<AccessibilityBus> bus_;
  std::unique_ptr<TestServer> server_;
  std::unique_ptr<ReadableClient> client_;
  uint16_t alice_ = 0;
  qv::Identity identity_ = qv::Identity::generate();
};

TEST_F(DesktopClientAccessibilityTest, ReadsTheTreeTabsChatLinesInformationStatusAndInput) {
  // The tree is a tree whose items are its rows, each read as it is shown.
  ExpectTreeRows({"Quorvelle test room 2/32", "Lobby [2]", "alice admin", "Echo",
                  "Meeting room [0/8] [Planning, eight seats]", "Locked [locked]"},
                 {"alice", "Echo"});
  std::unique_ptr<qv::Client> bob = Join("bob");
  ExpectTreeRows({"Quorvelle test room 3/32", "Lobby [3]", "alice admin", "bob", "Echo",
                  "Meeting room [0/8] [Planning, eight seats]", "Locked [locked]"},
                 {"alice", "bob", "Echo"});

  QJsonObject window = ReadUntil([](const QJsonObject& w) { return !w.isEmpty(); });
  for (const QJsonObject& row : TreeRows(window)) {
    EXPECT_TRUE(RoleOf(row) == QLatin1String("tree item") || RoleOf(row) == QLatin1String("table cell"))
        << RoleOf(row).toStdString();
  }
  const std::vector<QJsonObject> rows = TreeRows(window);
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[1].value(QStringLiteral("description")).toString(), QStringLiteral("expanded"));

  // Tabs by their titles; the input by what it asks for.
  const auto tabs = ByRole(window, QStringLiteral("page tab list"));
  ASSERT_EQ(tabs.size(), 1u);
  EXPECT_EQ(ChildNames(tabs.front()), (std::vector<QString>{"Quorvelle test room", "Lobby"}));
  EXPECT_TRUE(Find(window, QStringLiteral("text"), QStringLiteral("Type a message, or /help for commands")));

  // The status bar's texts.
  // (A pane's role is its own: the status bar reads as the panel "Status".)
  const auto status = Find(window, QStringLiteral("panel"), QStringLiteral("Status"));
  ASSERT_TRUE(status);
  const std::vector<QString> texts = ChildNames(*status);
  EXPECT_NE(std::find(texts.begin(), texts.end(), QStringLiteral("Connected to Quorvelle test room")), texts.end())
      << Joined(texts);
  EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const QString& text) {
    return QRegularExpression(QStringLiteral("^ping \\d+ ms$")).match(text).hasMatch();
  })) << Joined(texts);

  // A chat line by its time, sender and text.
  server_->send_command(alice_, "chat scope=2 cid=" + std::to_string(qv::testserver::kLobbyChannelId) +
                                    " from=Echo fromuid=echo msg=Hello\\sfrom\\sthe\\sroom");
  const QRegularExpression echoed(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d <Echo> Hello from the room$"));
  const auto chatLines = [](const QJsonObject& w) {
    const auto list = Find(w, QStringLiteral("list"), QStringLiteral("Chat"));
    return list ? ChildNames(*list) : std::vector<QString>();
  };
  window = ReadUntil([&](const QJsonObject& w) {
    const auto lines = chatLines(w);
    return std::any_of(lines.begin(), lines.end(), [&](const QString& line) { return echoed.match(line).hasMatch(); });
  });
  const std::vector<QString> lines = chatLines(window);
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return echoed.match(l).hasMatch(); }))
      << Joined(lines);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), QString()), 0) << Joined(lines);

  // The information panel's title and lines follow a row picked with the
  // pointer where the reader says the row is.
  const auto meeting = std::find_if(rows.begin(), rows.end(), [](const QJsonObject& row) {
    return NameOf(row).startsWith(QStringLiteral("Meeting room"));
  });
  ASSERT_NE(meeting, rows.end());
  const QJsonArray extents = meeting->value(QStringLiteral("extents")).toArray();
  ASSERT_EQ(extents.size(), 4);
  const int x = extents[0].toInt() + extents[2].toInt() / 2;
  const int y = extents[1].toInt() + extents[3].toInt() / 2;
  QProcess click;
  click.start(QStringLiteral(QV_XDOTOOL), {QStringLiteral("mousemove"), QString::number(x), QString::number(y),
                                           QStringLiteral("click"), QStringLiteral("1")});
  ASSERT_TRUE(click.waitForFinished(15000) && click.exitCode() == 0);
  const auto information = [](const QJsonObject& w) {
    const auto panel = Find(w, QStringLiteral("panel"), QStringLiteral("Information"));
    std::vector<QString> read;
    if (panel) {
      for (const QString& role : {QStringLiteral("heading"), QStringLiteral("label")}) {
        for (const QJsonObject& node : ByRole(*panel, role)) read.push_back(NameOf(node));
      }
    }
    return read;
  };
  window = ReadUntil([&](const QJsonObject& w) {
    const auto read = information(w);
    return !read.empty() && read.front() == QStringLiteral("Meeting room") && read.size() > 1;
  });
  const std::vector<QString> read = information(window);
  ASSERT_FALSE(read.empty());
  EXPECT_EQ(read.front(), QStringLiteral("Meeting room")) << Joined(read);
  EXPECT_GT(read.size(), 1u) << "no information lines: " << Joined(read);
  const std::vector<QJsonObject> after = TreeRows(window);
  const auto selected = std::find_if(after.begin(), after.end(),
                                     [](const QJsonObject& row) { return HasState(row, QStringLiteral("selected")); });
  ASSERT_NE(selected, after.end()) << "no row read as selected";
  EXPECT_TRUE(NameOf(*selected).startsWith(QStringLiteral("Meeting room"))) << NameOf(*selected).toStdString();
}

// Moves into and out of empty channels and a leave from one: after each, the
// tree read names each person once and leaves no row unnamed. Off until the
// tree view stops doubling a person who moves into an empty channel and
// leaving an empty row behind when they move out: with that, it fails so.
TEST_F(DesktopClientAccessibilityTest, MovesIntoAndOutOfEmptyChannelsReadEachPersonOnce) {
  const std::vector<QString> people = {"alice", "bob", "Echo"};
  std::unique_ptr<qv::Client> bob = Join("bob");
  ExpectTreeRows({"Quorvelle test room 3/32", "Lobby [3]", "alice admin", "bob", "Echo",
                  "Meeting room [0/8] [Planning, eight seats]", "Locked [locked]"},
                 people);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(bob->queue_command("joinchannel cid=2 password="));
    ExpectTreeRows({"Quorvelle test room 3/32", "Lobby [2]", "alice admin", "Echo",
                    "Meeting room [1/8] [Planning, eight seats]", "bob", "Locked [locked]"},
                   people);
    ASSERT_TRUE(bob->queue_command("joinchannel cid=1 password="));
    ExpectTreeRows({"Quorvelle test room 3/32", "Lobby [3]", "alice admin", "bob", "Echo",
                    "Meeting room [0/8] [Planning, eight seats]", "Locked [locked]"},
                   people);
  }
  ASSERT_TRUE(bob->queue_command("joinchannel cid=3 password=letmein"));
  ExpectTreeRows({"Quorvelle test room 3/32", "Lobby [2]", "alice admin", "Echo",
                  "Meeting room [0/8] [Planning, eight seats]", "Locked [1] [locked]", "bob"},
                 people);
  bob->disconnect("done");
  ExpectTreeRows({"Quorvelle test room 2/32", "Lobby [2]", "alice admin", "Echo",
                  "Meeting room [0/8] [Planning, eight seats]", "Locked [locked]"},
                 {"alice", "Echo"});
}

}  // namespace
