// What a connection writes to the log file at the level the application
// uses (information): where it connects, that it is connected, how it ends.
// At the warnings level only the failures remain.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/log.h"
#include "tests/support/temp_dir.h"
#include "tools/testserver/tests/session_harness.h"

namespace qv::test {
namespace {

using ::testing::ElementsAreArray;

// The log's lines without their time stamps: "[LEVEL] [tag] message".
std::vector<std::string> LoggedLines(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) {
    const size_t bracket = line.find(" [");
    lines.push_back(bracket == std::string::npos ? line : line.substr(bracket + 1));
  }
  return lines;
}

class SessionLogTest : public testing::TestWithParam<int> {
 protected:
  ~SessionLogTest() override { log_set_file("", kLogInfo, true); }
  TempDir dir_;
};

TEST_P(SessionLogTest, AConnectionTellsTheLogHowItStartedAndEnded) {
  const int level = GetParam();
  const auto path = dir_ / "client.log";
  log_set_file(path.string(), level, false);
  Session session;
  ASSERT_TRUE(session.connect());
  ASSERT_TRUE(session.log.wait_for("welcome"));
  // The server ends the first connection with an error of its own.
  session.server->refuse(1, 3, "bye");
  ASSERT_TRUE(session.log.wait_for("notifyconnectstatus status=0"));
  session.log.clear();
  ASSERT_TRUE(session.connect());
  ASSERT_TRUE(session.log.wait_for("welcome"));
  session.client.disconnect("done");
  log_set_file("", kLogInfo, false);

  const std::string connecting = "[INFO ] [client] connecting to 127.0.0.1 port " + std::to_string(session.server->port());
  std::vector<std::string> expected;
  if (level >= kLogInfo) {
    expected = {connecting, "[INFO ] [client] connected", "[WARN ] [client] connection failed: bye",
                connecting, "[INFO ] [client] connected", "[INFO ] [client] disconnecting: done"};
  } else {
    expected = {"[WARN ] [client] connection failed: bye"};
  }
  EXPECT_THAT(LoggedLines(path), ElementsAreArray(expected));
}

INSTANTIATE_TEST_SUITE_P(Levels, SessionLogTest, testing::Values(kLogInfo, kLogWarn),
                         [](const testing::TestParamInfo<int>& row) {
                           return row.param == kLogInfo ? std::string("Information") : std::string("Warnings");
                         });

}  // namespace
}  // namespace qv::test
