// The log line format, the level words, and where lines go (console, file).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/text_util.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_dir.h"

namespace qv {
namespace {

// 2026-03-05 09:04:07 UTC.
constexpr int64_t kMarchFifth = 1772701447;

// Pins the time zone before a test and puts the log's settings back after it. Those settings
// belong to the whole process, so a file or level set by one test would otherwise carry over into
// the next.
class LogTest : public testing::Test {
 protected:
  void SetUp() override {
    // Local time is what the line shows; pin it so the expected text holds anywhere.
    setenv("TZ", "UTC0", 1);
    // Makes the C library read the changed variable again.
    tzset();
  }
  // An empty path closes the current file; console output comes back on at the info level.
  void TearDown() override { log_set_file("", kLogInfo, true); }
};

TEST_F(LogTest, LineHasTimeLevelWordTagAndMessage) {
  struct Case {
    int level;
    const char* tag;
    const char* line;
  };
  // The level words are padded to five characters so that the tags line up. Levels outside 0 to 4,
  // on either side, become question marks, and a null tag becomes a dash.
  const Case cases[] = {
      {0, "client", "2026-03-05 09:04:07 [ERROR] [client] msg"},
      {1, "audio", "2026-03-05 09:04:07 [WARN ] [audio] msg"},
      {2, "client", "2026-03-05 09:04:07 [INFO ] [client] msg"},
      {3, "client", "2026-03-05 09:04:07 [DEBUG] [client] msg"},
      {4, "peer", "2026-03-05 09:04:07 [TRACE] [peer] msg"},
      {7, nullptr, "2026-03-05 09:04:07 [?????] [-] msg"},
      {-1, "client", "2026-03-05 09:04:07 [?????] [client] msg"},
      {5, "x", "2026-03-05 09:04:07 [?????] [x] msg"},
  };
  for (const Case& c : cases) EXPECT_EQ(log_format_line(kMarchFifth, c.level, c.tag, "msg"), c.line) << c.level;
}

TEST_F(LogTest, TimeStampUsesLocalTime) {
  // POSIX counts the offset as what is added to local time to reach UTC, so minus two means two
  // hours ahead: 09:04:07 becomes 11:04:07. SetUp pins the zone again for the next test.
  setenv("TZ", "UTC-2", 1);  // two hours east of UTC
  tzset();
  EXPECT_EQ(log_format_line(kMarchFifth, 2, "t", "m"), "2026-03-05 11:04:07 [INFO ] [t] m");
}

TEST_F(LogTest, WritesEveryLevelToTheFileFlushedAtOnceAndAppends) {
  test::TempDir dir;
  const auto path = dir / "client.log";
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // log opens the file. It must still be there afterwards, which shows that the log appends.
  std::ofstream(path) << "earlier line\n";
  log_set_file(path.string(), kLogError, false);
  EXPECT_EQ(log_level(), kLogError);

  // The writer never filters; gating on the level is the caller's job.
  log_write(kLogTrace, "peer", "dropped undecodable packet from 127.0.0.1:9987");
  log_write(7, nullptr, "odd level");

  // Read while the log still holds the file open: nothing waits in a buffer.
  const std::string text = test::ReadFileText(path);
  const std::string stamp = "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}";
  // The pattern has to match the whole text, so an extra or missing line fails as well. The time
  // is matched by shape only, because log_write stamps the current one.
  EXPECT_THAT(text, testing::MatchesRegex("earlier line\n" + stamp +
                                          R"( \[TRACE\] \[peer\] dropped undecodable packet from 127\.0\.0\.1:9987)"
                                          "\n" +
                                          stamp +
                                          R"( \[\?\?\?\?\?\] \[-\] odd level)"
                                          "\n"));
}

TEST_F(LogTest, ConsoleFlagSendsLinesToStandardOutput) {
  testing::internal::CaptureStdout();
  log_set_file("", kLogInfo, true);
  log_write(kLogWarn, "audio", "cannot open the capture device");
  // Switched off while capture is still running, so the next line would be seen if it were
  // printed.
  log_set_file("", kLogInfo, false);
  log_write(kLogWarn, "audio", "not shown");
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_THAT(out, testing::EndsWith(" [WARN ] [audio] cannot open the capture device\n"));
  EXPECT_THAT(out, testing::Not(testing::HasSubstr("not shown")));
}

TEST_F(LogTest, AnotherPathOrAnEmptyPathClosesTheFirstFile) {
  test::TempDir dir;
  const auto first = dir / "first.log";
  const auto second = dir / "second.log";
  log_set_file(first.string(), kLogInfo, false);
  log_write(kLogInfo, "t", "one");
  log_set_file(second.string(), kLogInfo, false);
  log_write(kLogInfo, "t", "two");
  log_set_file("", kLogInfo, false);
  // With no file and no console this line goes nowhere, and it must not reach either of the closed
  // files.
  log_write(kLogInfo, "t", "three");
  EXPECT_THAT(test::ReadFileText(first), testing::EndsWith("] one\n"));
  EXPECT_THAT(test::ReadFileText(second), testing::EndsWith("] two\n"));
  EXPECT_THAT(test::ReadFileText(first) + test::ReadFileText(second), testing::Not(testing::HasSubstr("three")));
}

TEST_F(LogTest, ALineRepeatedIsWrittenOnceAndThenCounted) {
  test::TempDir dir;
  const auto path = dir / "client.log";
  log_set_file(path.string(), kLogInfo, false);
  // The first call writes the line and the other 999 are only counted.
  for (int i = 0; i < 1000; ++i) log_write(kLogWarn, "client", "dropped a forged event");
  // Another level, tag or text is another line.
  log_write(kLogInfo, "client", "dropped a forged event");
  log_write(kLogInfo, "peer", "dropped a forged event");
  log_write(kLogInfo, "peer", "something else");
  log_write(kLogInfo, "peer", "something else");
  // Changing the file says what was held back.
  log_set_file("", kLogInfo, false);

  std::vector<std::string> lines;
  std::istringstream text(test::ReadFileText(path));
  // Cuts off the time stamp: the first blank followed by a bracket stands before the level word,
  // and adding 1 keeps the bracket.
  for (std::string line; std::getline(text, line);) lines.push_back(line.substr(line.find(" [") + 1));
  // A count takes the level and tag of the line it stands for and comes before the next different
  // line. Closing the file writes the last count, here for a single repeat.
  EXPECT_THAT(lines, testing::ElementsAre("[WARN ] [client] dropped a forged event",
                                          "[WARN ] [client] last message repeated 999 times",
                                          "[INFO ] [client] dropped a forged event",
                                          "[INFO ] [peer] dropped a forged event", "[INFO ] [peer] something else",
                                          "[INFO ] [peer] last message repeated 1 times"));
}

TEST_F(LogTest, AFullFileMakesWayForANewOneKeepingOnePrevious) {
  test::TempDir dir;
  const auto path = dir / "client.log";
  const auto previous = dir / "client.log.1";
  // A file left full by an earlier run is moved aside at the first line.
  std::ofstream(path) << std::string(kLogFileMaxBytes - 10, 'x') << "\n";
  log_set_file(path.string(), kLogInfo, false);
  const std::string filler(1000, 'f');
  // Each line is longer than 1000 characters because of its stamp and number, so the loop writes
  // about three times the limit and forces further changes of file.
  const int lines = static_cast<int>(3 * kLogFileMaxBytes / 1000);
  // The numbers keep the lines from being counted as repeats and make a gap visible. Their fixed
  // width of six digits is what the reading below relies on.
  for (int i = 0; i < lines; ++i) log_write(kLogInfo, "t", format_text("%06d ", i) + filler);
  log_set_file("", kLogInfo, false);

  // Asserted because file_size throws when the file does not exist.
  ASSERT_TRUE(std::filesystem::exists(previous));
  EXPECT_FALSE(std::filesystem::exists(dir / "client.log.2"));
  EXPECT_LE(std::filesystem::file_size(path), static_cast<uintmax_t>(kLogFileMaxBytes));
  EXPECT_LE(std::filesystem::file_size(previous), static_cast<uintmax_t>(kLogFileMaxBytes));
  // A file is moved aside because it is nearly full, not after a few lines.
  EXPECT_GT(std::filesystem::file_size(previous), static_cast<uintmax_t>(kLogFileMaxBytes) / 2);
  // Nothing of the earlier run survives two changes of file, and the two
  // files hold the newest lines without a gap between them.
  const std::string older = test::ReadFileText(previous);
  const std::string newer = test::ReadFileText(path);
  EXPECT_THAT(older + newer, testing::Not(testing::HasSubstr("xxxx")));
  EXPECT_THAT(newer, testing::EndsWith(format_text("%06d ", lines - 1) + filler + "\n"));
  const size_t first_number = newer.find("] [t] ") + 6;
  const int first_in_newer = std::stoi(newer.substr(first_number, 6));
  EXPECT_THAT(older, testing::EndsWith(format_text("%06d ", first_in_newer - 1) + filler + "\n"));
}

TEST_F(LogTest, AFileThatCannotBeOpenedLeavesTheLogWithoutOne) {
  test::TempDir dir;
  // The parent directory does not exist, and the log must not create it. The level still takes
  // effect although opening the file fails.
  log_set_file((dir / "missing" / "client.log").string(), kLogDebug, false);
  EXPECT_EQ(log_level(), kLogDebug);
  log_write(kLogInfo, "t", "lost");  // must not crash
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

}  // namespace
}  // namespace qv
