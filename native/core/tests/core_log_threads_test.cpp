// Lines written from several threads at once stay whole.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/log.h"
#include "core/text_util.h"
#include "tests/support/temp_dir.h"

namespace qv {
namespace {

TEST(LogThreads, ConcurrentLinesNeverMix) {
  constexpr int kThreads = 4;
  constexpr int kLinesPerThread = 300;
  test::TempDir dir;
  const auto path = dir / "client.log";
  log_set_file(path.string(), kLogInfo, false);
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([t] {
      const std::string fill = std::string(200, static_cast<char>('a' + t));
      // Numbered, so no line repeats the one before and every one is written.
      for (int i = 0; i < kLinesPerThread; ++i) {
        log_write(kLogInfo, "worker", "thread " + std::to_string(t) + " " + fill + format_text(" %04d", i));
      }
    });
  }
  // A concurrent reconfiguration to the same file must not tear a line either.
  log_set_file(path.string(), kLogInfo, false);
  for (auto& writer : writers) writer.join();
  log_set_file("", kLogInfo, true);

  std::ifstream in(path);
  std::string line;
  int count = 0;
  while (std::getline(in, line)) {
    ++count;
    const size_t start = line.find("] [worker] thread ");
    ASSERT_NE(start, std::string::npos) << line;
    const std::string message = line.substr(start + 18);
    ASSERT_EQ(message.size(), 2 + 200u + 5) << line;  // digit, blank, fill, blank, number
    const char fill = static_cast<char>('a' + (message[0] - '0'));
    EXPECT_EQ(message.substr(2, 200), std::string(200, fill)) << line;
  }
  EXPECT_EQ(count, kThreads * kLinesPerThread);
}

}  // namespace
}  // namespace qv
