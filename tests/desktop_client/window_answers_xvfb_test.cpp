// The window keeps answering while a server floods it: the real client on an
// X server, the test server sending a load in one go, and a probe typed into
// the chat box again and again until the client has taken the load in. A
// window that freezes for seconds fails; how fast it answers is the client
// benchmark's business (scripts/bench-client.sh).
#include <gtest/gtest.h>

#include <QTest>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "tests/desktop_client/client_under_x.h"
#include "tests/desktop_client/server_loads.h"
#include "tools/testserver/room_channels.h"
#include "tools/testserver/test_server.h"

namespace {

using qv::desktop::ChatProbe;
using qv::desktop::ClientRun;
using qv::desktop::Commands;
using qv::testserver::kLobbyChannelId;

constexpr int kStartTimeoutMs = 30000;
// Far above a busy machine's answer, far below the freezes a flood can cause
// (seconds to minutes); the build sets it, higher under the sanitizers.
constexpr int kAnswerBoundMs = QV_ANSWER_BOUND_MS;
// Probes one after another once the load is sent; the client takes a load
// in over several pump ticks, and these span them.
constexpr int kProbesAfterLoad = 6;
// The second user row of the server tree in a window of the default size
// (Echo first, then the name that sorts next).
constexpr int kSecondUserRowX = 100;
constexpr int kSecondUserRowY = 165;

struct Load {
  const char* name;
  std::function<Commands(uint16_t self_id)> commands;
  bool show_second_user = false;  // select that user, so the information panel shows it
};

void PrintTo(const Load& load, std::ostream* out) { *out << load.name; }

class WindowAnswersTest : public ::testing::TestWithParam<Load> {
 protected:
  void SetUp() override {
    qv::testserver::ServerOptions options;
    options.port = 0;
    options.room = true;
    server_ = std::make_unique<qv::testserver::TestServer>(options);
    ASSERT_TRUE(server_->start()) << server_->error();
  }

  std::unique_ptr<qv::testserver::TestServer> server_;
};

TEST_P(WindowAnswersTest, ThroughoutTheLoad) {
  const Load& load = GetParam();
  ClientRun run(server_->port());
  ASSERT_TRUE(run.Start());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !server_->welcomed_clients().empty(); }, kStartTimeoutMs))
      << "the client was never welcomed";
  const uint16_t id = server_->welcomed_clients().front();
  const std::optional<QString> window = qv::desktop::WaitForMainWindow(kStartTimeoutMs);
  ASSERT_TRUE(window) << "no main window on the screen";
  ChatProbe probe(*server_, id, *window);
  ASSERT_TRUE(probe.FocusChatBox());
  ASSERT_TRUE(probe.Answer(kAnswerBoundMs)) << "the window did not answer before the load";

  for (const std::string& command : load.commands(id)) server_->send_command(id, command);
  if (load.show_second_user) {
    ASSERT_TRUE(probe.Answer(kAnswerBoundMs)) << "the window froze taking the load in";
    ASSERT_TRUE(probe.ClickAt(kSecondUserRowX, kSecondUserRowY));
    ASSERT_TRUE(probe.FocusChatBox());
  }
  for (int i = 0; i < kProbesAfterLoad; ++i) {
    ASSERT_TRUE(probe.Answer(kAnswerBoundMs)) << "probe " << i << " after the load: no answer within "
                                              << kAnswerBoundMs << " ms";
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
             [](uint16_t) { return qv::desktop::HugeNickname(4000, kLobbyChannelId, kMegabyte); }, true},
        Load{"HistoryOf30000Rows", [](uint16_t) { return qv::desktop::History(kLobbyChannelId, 30000); }},
        Load{"UserListOf10000Twice",
             [](uint16_t self) { return qv::desktop::UserListTwice(10000, self, kLobbyChannelId); }},
        Load{"TwoThousandPrivateSenders", [](uint16_t) { return qv::desktop::PrivateSenders(2000); }},
        Load{"ChannelListOf100000", [](uint16_t) { return qv::desktop::ChannelList(100000); }},
        Load{"OwnMovesThrough5000ChannelsThenChatsIntoEach",
             [](uint16_t self) { return qv::desktop::OwnMovesThenChats(5000, self); }},
        Load{"RenamesThenMovesIn30000UserChannel",
             [](uint16_t self) {
               return qv::desktop::RenamesThenMoves(30000, self, kLobbyChannelId,
                                                    qv::testserver::kLimitedChannelId);
             }}),
    LoadName);

}  // namespace
