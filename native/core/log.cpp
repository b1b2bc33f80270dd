#include "core/log.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "core/clock.h"

namespace qv {
namespace {

std::mutex g_log_mutex;
FILE* g_log_file = nullptr;  // guarded by g_log_mutex
std::atomic<int> g_log_level{kLogInfo};
bool g_log_to_console = true;  // guarded by g_log_mutex

const char* level_word(int level) {
  switch (level) {
    case kLogError:
      return "ERROR";
    case kLogWarn:
      return "WARN ";
    case kLogInfo:
      return "INFO ";
    case kLogDebug:
      return "DEBUG";
    case kLogTrace:
      return "TRACE";
    default:
      return "?????";
  }
}

void write_line(FILE* out, const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), out);
  std::fputc('\n', out);
  std::fflush(out);
}

}  // namespace

void log_set_file(const std::string& path, int level, bool console) {
  std::lock_guard lock(g_log_mutex);
  g_log_level.store(level, std::memory_order_relaxed);
  g_log_to_console = console;
  if (g_log_file) {
    std::fclose(g_log_file);
    g_log_file = nullptr;
  }
  if (!path.empty()) g_log_file = std::fopen(path.c_str(), "a");
}

int log_level() { return g_log_level.load(std::memory_order_relaxed); }

std::string log_format_line(int64_t seconds_since_epoch, int level, const char* tag, std::string_view message) {
  std::string line = local_timestamp(seconds_since_epoch);
  line += " [";
  line += level_word(level);
  line += "] [";
  line += (tag && *tag) ? tag : "-";
  line += "] ";
  line += message;
  return line;
}

void log_write(int level, const char* tag, std::string_view message) {
  std::lock_guard lock(g_log_mutex);
  const std::string line = log_format_line(wall_clock_seconds(), level, tag, message);
  if (g_log_to_console) write_line(stdout, line);
  if (g_log_file) write_line(g_log_file, line);
}

}  // namespace qv
