// The desktop client as a screen reader reads it: the real program on an X
// server, on a private session bus with the accessibility bus, read through
// that bus by the system's reader library while a second client joins and
// moves between the room's channels.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>
#include <algorithm>
#include <memory>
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
#include "tools/testserver/room_channels.h"
#include "tools/testserver/test_server.h"

namespace {

using qv::desktop::AccessibilitySession;
using qv::desktop::ByRole;
using qv::desktop::ChildNames;
using qv::desktop::ChildrenOf;
using qv::desktop::ClientInRoom;
using qv::desktop::Find;
using qv::desktop::HasState;
using qv::desktop::Joined;
using qv::desktop::kReadingWaitMs;
using qv::desktop::NameOf;
using qv::desktop::RoleOf;

std::vector<QString> TreeRowNames(const QJsonObject& window) {
  std::vector<QString> names;
  for (const QJsonObject& row : qv::desktop::ServerTreeRows(window)) names.push_back(NameOf(row));
  return names;
}

class DesktopClientAccessibilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(session_.Start().toStdString(), "") << "no private session bus with the accessibility bus";
    ASSERT_EQ(room_.StartServer(), "");
    ASSERT_EQ(room_.Connect(session_.ClientVariables(), QStringLiteral("alice"), kReadingWaitMs), "");
  }

  QJsonObject ReadUntil(const std::function<bool(const QJsonObject&)>& holds) {
    return qv::desktop::ReadApplicationUntil(session_, room_.client().pid(), holds, kReadingWaitMs);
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
    EXPECT_TRUE(client->connect("127.0.0.1", room_.server().port(), nickname, "", identity_));
    return client;
  }

  AccessibilitySession session_;
  ClientInRoom room_;
  qv::Identity identity_ = qv::Identity::generate();
};

TEST_F(DesktopClientAccessibilityTest, ReadsTheTreeTabsChatLinesInformationStatusAndInput) {
  // The tree is a tree whose items are its rows, each read as it is shown.
  ExpectTreeRows({"Quorvelle test room 2/32", "Lobby [2]", "alice (you) admin", "Echo",
                  "Meeting room [0/8] [Planning, eight seats]", "Locked [locked]"},
                 {"alice", "Echo"});
  std::unique_ptr<qv::Client> bob = Join("bob");
  ExpectTreeRows({"Quorvelle test room 3/32", "Lobby [3]", "alice (you) admin", "bob", "Echo",
                  "Meeting room [0/8] [Planning, eight seats]", "Locked [locked]"},
                 {"alice", "bob", "Echo"});

  QJsonObject window = ReadUntil([](const QJsonObject& w) { return !w.isEmpty(); });
  for (const QJsonObject& row : qv::desktop::ServerTreeRows(window)) {
    EXPECT_TRUE(RoleOf(row) == QLatin1String("tree item") || RoleOf(row) == QLatin1String("table cell"))
        << RoleOf(row).toStdString();
  }
  const std::vector<QJsonObject> rows = qv::desktop::ServerTreeRows(window);
  ASSERT_GE(rows.size(), 2u);
  // The lobby's row says it is expanded as a state, as tree items do.
  EXPECT_TRUE(HasState(rows[1], QStringLiteral("expandable")));
  EXPECT_TRUE(HasState(rows[1], QStringLiteral("expanded")));

  // Tabs by their titles; the input by where a line goes.
  const auto tabs = ByRole(window, QStringLiteral("page tab list"));
  ASSERT_EQ(tabs.size(), 1u);
  EXPECT_EQ(ChildNames(tabs.front()), (std::vector<QString>{"Quorvelle test room", "Lobby"}));
  EXPECT_TRUE(Find(window, QStringLiteral("text"), QStringLiteral("Message to Lobby")));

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
  room_.server().send_command(room_.client_id(), "chat scope=2 cid=" + std::to_string(qv::testserver::kLobbyChannelId) +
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
  const std::optional<QPoint> centre = qv::desktop::CentreOf(*meeting);
  ASSERT_TRUE(centre);
  ASSERT_TRUE(qv::desktop::ClickAtScreen(*centre));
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
  const std::vector<QJsonObject> after = qv::desktop::ServerTreeRows(window);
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
  ExpectTreeRows({"Quorvelle test room 3/32", "Lobby [3]", "alice (you) admin", "bob", "Echo",
                  "Meeting room [0/8] [Planning, eight seats]", "Locked [locked]"},
                 people);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(bob->queue_command("joinchannel cid=2 password="));
    ExpectTreeRows({"Quorvelle test room 3/32", "Lobby [2]", "alice (you) admin", "Echo",
                    "Meeting room [1/8] [Planning, eight seats]", "bob", "Locked [locked]"},
                   people);
    ASSERT_TRUE(bob->queue_command("joinchannel cid=1 password="));
    ExpectTreeRows({"Quorvelle test room 3/32", "Lobby [3]", "alice (you) admin", "bob", "Echo",
                    "Meeting room [0/8] [Planning, eight seats]", "Locked [locked]"},
                   people);
  }
  ASSERT_TRUE(bob->queue_command("joinchannel cid=3 password=letmein"));
  ExpectTreeRows({"Quorvelle test room 3/32", "Lobby [2]", "alice (you) admin", "Echo",
                  "Meeting room [0/8] [Planning, eight seats]", "Locked [1] [locked]", "bob"},
                 people);
  bob->disconnect("done");
  ExpectTreeRows({"Quorvelle test room 2/32", "Lobby [2]", "alice (you) admin", "Echo",
                  "Meeting room [0/8] [Planning, eight seats]", "Locked [locked]"},
                 {"alice", "Echo"});
}

// What a sighted user sees change on another person's row (talking, the
// microphone off) reaches the reader: in the row's name, and as an event the
// reader hears without asking.
TEST_F(DesktopClientAccessibilityTest, AnotherPersonsTalkAndMuteAreReadAndHeardOnTheirRow) {
  qv::desktop::ScreenReaderListener listener;
  ASSERT_EQ(listener.Start(session_).toStdString(), "");
  std::unique_ptr<qv::Client> bob = Join("bob");
  ASSERT_TRUE(QTest::qWaitFor([&] { return bob->client_id() != 0; }, kReadingWaitMs)) << "bob was never welcomed";
  const std::string bob_id = std::to_string(bob->client_id());
  const auto bob_row = [](const QJsonObject& w) -> QString {
    for (const QString& name : TreeRowNames(w)) {
      if (name == QLatin1String("bob") || name.startsWith(QStringLiteral("bob "))) return name;
    }
    return {};
  };
  ASSERT_EQ(bob_row(ReadUntil([&](const QJsonObject& w) { return bob_row(w) == QLatin1String("bob"); })),
            QStringLiteral("bob"));

  struct Step {
    const char* what;
    std::string update;
    const char* read;
  };
  const Step steps[] = {
      {"talks", "userupdated clid=" + bob_id + " talking=1", "bob talking"},
      {"stops and mutes", "userupdated clid=" + bob_id + " talking=0 mic_muted=1", "bob microphone off"},
      {"unmutes", "userupdated clid=" + bob_id + " mic_muted=0", "bob"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const size_t heard_before = listener.Events(room_.client().pid()).size();
    room_.server().send_command(room_.client_id(), step.update);
    const QString read =
        bob_row(ReadUntil([&](const QJsonObject& w) { return bob_row(w) == QLatin1String(step.read); }));
    EXPECT_EQ(read, QLatin1String(step.read));
    // Only what came after the update counts: "bob" was heard before.
    const bool heard = QTest::qWaitFor(
        [&] {
          const std::vector<QJsonObject> events = listener.Events(room_.client().pid());
          return std::any_of(events.begin() + static_cast<std::ptrdiff_t>(std::min(heard_before, events.size())),
                             events.end(),
                             [&](const QJsonObject& event) { return NameOf(event) == QLatin1String(step.read); });
        },
        kReadingWaitMs);
    EXPECT_TRUE(heard) << "no event named \"" << step.read << "\" reached the reader";
  }
}

}  // namespace
