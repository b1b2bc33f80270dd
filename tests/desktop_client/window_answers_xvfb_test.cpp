// The window keeps answering while a server floods it: the real client on an
// X server, the test server sending a load in one go, and a probe typed into
// the chat box again and again until the client has taken the load in. A
// window that freezes for seconds fails; how fast it answers is the client
// benchmark's business (scripts/bench-client.sh).
#include <gtest/gtest.h>

#include <QJsonObject>
#include <QPoint>
#include <QTest>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/desktop_client/accessibility_session.h"
#include "tests/desktop_client/accessible_tree.h"
#include "tests/desktop_client/client_in_room.h"
#include "tests/desktop_client/client_under_x.h"
#include "tests/desktop_client/screen_reader.h"
#include "tests/desktop_client/server_loads.h"
#include "tools/testserver/room_channels.h"
#include "tools/testserver/test_server.h"

namespace {

using qv::desktop::AccessibilitySession;
using qv::desktop::ByRole;
using qv::desktop::ChatProbe;
using qv::desktop::ChildrenOf;
using qv::desktop::ClientInRoom;
using qv::desktop::ClientRun;
using qv::desktop::Commands;
using qv::desktop::Find;
using qv::desktop::kClientStartMs;
using qv::desktop::NameOf;
using qv::testserver::kLobbyChannelId;
// Far above a busy machine's answer, far below the freezes a flood can cause
// (seconds to minutes); the build sets it, higher under the sanitizers.
constexpr int kAnswerBoundMs = QV_ANSWER_BOUND_MS;
// Probes one after another once the load is sent; the client takes a load
// in over several pump ticks, and these span them.
constexpr int kProbesAfterLoad = 6;
// What the huge nickname's row and the information panel's title start
// with, however much of the name they show.
const QString kHugeNicknameStart(16, QLatin1Char('n'));
// The lookalike of "admin" as its row and the information panel show it.
const QString kLookalikeAdmin = QStringLiteral("admin<U+200B>");

struct Load {
  const char* name;
  std::function<Commands(uint16_t self_id)> commands;
  // Select the user whose name starts with this (none: select nothing), found in the
  // tree as a screen reader finds it, so the information panel shows them.
  QString select_row_start = {};
};

void PrintTo(const Load& load, std::ostream* out) { *out << load.name; }

class WindowAnswersTest : public ::testing::TestWithParam<Load> {
 protected:
  void SetUp() override { ASSERT_EQ(room_.StartServer(), ""); }

  ClientInRoom room_;
};

// The information panel's title, as read.
QString InformationTitle(const QJsonObject& application) {
  const std::optional<QJsonObject> panel = Find(application, QStringLiteral("panel"), QStringLiteral("Information"));
  if (!panel) return {};
  const std::vector<QJsonObject> headings = ByRole(*panel, QStringLiteral("heading"));
  return headings.empty() ? QString() : NameOf(headings.front());
}

// Clicks the row whose name starts so, where the reader says it is, and
// waits for the information panel to be titled with it.
void ShowInInformation(const AccessibilitySession& session, qint64 pid, const QString& name_start) {
  std::optional<QPoint> row;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const std::optional<QJsonObject> application = qv::desktop::ReadApplication(session, pid);
        if (!application) return false;
        for (const QJsonObject& candidate : qv::desktop::ServerTreeRows(*application)) {
          if (NameOf(candidate).startsWith(name_start)) row = qv::desktop::CentreOf(candidate);
        }
        return row.has_value();
      },
      kClientStartMs))
      << "no row of the tree is named " << name_start.toStdString() << "...";
  ASSERT_TRUE(qv::desktop::ClickAtScreen(*row));
  QString title;
  [[maybe_unused]] const bool shown = QTest::qWaitFor(
      [&] {
        const std::optional<QJsonObject> application = qv::desktop::ReadApplication(session, pid);
        title = application ? InformationTitle(*application) : QString();
        return title.startsWith(name_start);
      },
      kClientStartMs);
  EXPECT_TRUE(title.startsWith(name_start)) << "the information panel shows \"" << title.left(80).toStdString() << "\"";
}

TEST_P(WindowAnswersTest, ThroughoutTheLoad) {
  const Load& load = GetParam();
  // Only the load that needs the reader runs the client readable: the
  // accessibility bridge is work the window does besides answering.
  AccessibilitySession session;
  if (!load.select_row_start.isEmpty()) {
    ASSERT_EQ(session.Start().toStdString(), "");
  }
  const QProcessEnvironment variables =
      !load.select_row_start.isEmpty() ? session.ClientVariables() : QProcessEnvironment();
  ASSERT_EQ(room_.Connect(variables, QStringLiteral("smoke"), kClientStartMs), "");
  ClientRun& run = room_.client();
  const uint16_t id = room_.client_id();
  const std::optional<QString> window = qv::desktop::WaitForMainWindow(kClientStartMs);
  ASSERT_TRUE(window) << "no main window on the screen";
  ChatProbe probe(room_.server(), id, *window);
  ASSERT_TRUE(probe.FocusChatBox());
  ASSERT_TRUE(probe.Answer(kAnswerBoundMs)) << "the window did not answer before the load";

  for (const std::string& command : load.commands(id)) room_.server().send_command(id, command);
  if (!load.select_row_start.isEmpty()) {
    ASSERT_TRUE(probe.Answer(kAnswerBoundMs)) << "the window froze taking the load in";
    ASSERT_NO_FATAL_FAILURE(ShowInInformation(session, run.pid(), load.select_row_start));
    ASSERT_TRUE(probe.FocusChatBox());
  }
  for (int i = 0; i < kProbesAfterLoad; ++i) {
    ASSERT_TRUE(probe.Answer(kAnswerBoundMs))
        << "probe " << i << " after the load: no answer within " << kAnswerBoundMs << " ms";
  }
  EXPECT_EQ(run.process().state(), QProcess::Running);
}

std::string LoadName(const ::testing::TestParamInfo<Load>& row) { return row.param.name; }

INSTANTIATE_TEST_SUITE_P(
    NormalTraffic, WindowAnswersTest,
    ::testing::Values(Load{"ChatBurst",
                           [](uint16_t) {
                             Commands lines;
                             for (int i = 0; i < 300; ++i) {
                               lines.push_back(qv::desktop::ChannelChat(kLobbyChannelId, "line " + std::to_string(i)));
                             }
                             return lines;
                           }},
                      Load{"HundredJoins", [](uint16_t) { return qv::desktop::Joins(100, 1000, kLobbyChannelId); }}),
    LoadName);

// What a hostile server can send: each once froze the window for seconds to
// minutes.
constexpr size_t kMegabyte = 1000000;
INSTANTIATE_TEST_SUITE_P(
    HostileTraffic, WindowAnswersTest,
    ::testing::Values(
        Load{"ThousandJoinsAtOnce", [](uint16_t) { return qv::desktop::Joins(1000, 1000, kLobbyChannelId); }},
        Load{"MegabyteChatLine", [](uint16_t) { return qv::desktop::HugeChatLine(kLobbyChannelId, kMegabyte); }},
        Load{"MegabyteNicknameInTreeChatAndInformation",
             [](uint16_t) { return qv::desktop::HugeNickname(4000, kLobbyChannelId, kMegabyte); }, kHugeNicknameStart},
        Load{"HistoryOf30000Rows", [](uint16_t) { return qv::desktop::History(kLobbyChannelId, 30000); }},
        Load{"UserListOf10000Twice",
             [](uint16_t self) { return qv::desktop::UserListTwice(10000, self, kLobbyChannelId); }},
        Load{"TwoThousandPrivateSenders", [](uint16_t) { return qv::desktop::PrivateSenders(2000); }},
        Load{"LookalikeNamesAndTallLines",
             [](uint16_t) { return qv::desktop::LookalikesAndTallLines(2000, kLobbyChannelId); }, kLookalikeAdmin},
        Load{"ChannelListOf100000", [](uint16_t) { return qv::desktop::ChannelList(100000); }},
        Load{"OwnMovesThrough5000ChannelsThenChatsIntoEach",
             [](uint16_t self) { return qv::desktop::OwnMovesThenChats(5000, self); }},
        Load{"RenamesThenMovesIn30000UserChannel",
             [](uint16_t self) {
               return qv::desktop::RenamesThenMoves(30000, self, kLobbyChannelId, qv::testserver::kLimitedChannelId);
             }}),
    LoadName);

}  // namespace
