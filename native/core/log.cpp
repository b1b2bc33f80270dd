#include "core/log.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

#include "core/clock.h"
#include "core/text_util.h"

namespace qv {
namespace {

std::mutex g_log_mutex;
FILE* g_log_file = nullptr;  // guarded by g_log_mutex
std::string g_log_path;      // guarded by g_log_mutex
int64_t g_log_file_bytes = 0;  // guarded by g_log_mutex
std::atomic<int> g_log_level{kLogInfo};
bool g_log_to_console = true;  // guarded by g_log_mutex

// The last line written and how often it came again since, unwritten; all
// guarded by g_log_mutex.
struct RepeatState {
  int level = 0;
  std::string tag;
  std::string message;
  bool have_last = false;
  uint64_t unwritten = 0;
  int64_t first_unwritten_s = 0;
};
RepeatState g_repeat;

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

void open_log_file() {
  g_log_file = std::fopen(g_log_path.c_str(), "a");
  g_log_file_bytes = 0;
  if (g_log_file && std::fseek(g_log_file, 0, SEEK_END) == 0) {
    const long size = std::ftell(g_log_file);
    if (size > 0) g_log_file_bytes = size;
  }
}

// The current file becomes the one previous file, replacing an older one, and
// the log goes on in a new file under the same name.
void start_new_file() {
  std::fclose(g_log_file);
  g_log_file = nullptr;
  const std::string previous = g_log_path + kLogPreviousSuffix;
  std::remove(previous.c_str());
  std::rename(g_log_path.c_str(), previous.c_str());
  open_log_file();
}

void emit(const std::string& line) {
  if (g_log_to_console) write_line(stdout, line);
  if (!g_log_file) return;
  const auto bytes = static_cast<int64_t>(line.size()) + 1;
  if (g_log_file_bytes > 0 && g_log_file_bytes + bytes > kLogFileMaxBytes) start_new_file();
  if (!g_log_file) return;
  write_line(g_log_file, line);
  g_log_file_bytes += bytes;
}

// Says how often the last line came again without being written.
void emit_repeat_count(int64_t now_s) {
  if (g_repeat.unwritten == 0) return;
  const std::string message =
      format_text("last message repeated %llu times", static_cast<unsigned long long>(g_repeat.unwritten));
  emit(log_format_line(now_s, g_repeat.level, g_repeat.tag.c_str(), message));
  g_repeat.unwritten = 0;
}

}  // namespace

void log_set_file(const std::string& path, int level, bool console) {
  std::lock_guard lock(g_log_mutex);
  emit_repeat_count(wall_clock_seconds());
  g_repeat.have_last = false;
  g_log_level.store(level, std::memory_order_relaxed);
  g_log_to_console = console;
  if (g_log_file) {
    std::fclose(g_log_file);
    g_log_file = nullptr;
  }
  g_log_path = path;
  g_log_file_bytes = 0;
  if (!path.empty()) open_log_file();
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
  const int64_t now_s = wall_clock_seconds();
  const std::string_view tag_text = tag ? tag : "";
  if (g_repeat.have_last && g_repeat.level == level && g_repeat.tag == tag_text && g_repeat.message == message) {
    // A sender that repeats one line cannot fill the disk with it; the count
    // still shows now and then while the flood goes on.
    if (g_repeat.unwritten == 0) g_repeat.first_unwritten_s = now_s;
    ++g_repeat.unwritten;
    if (now_s - g_repeat.first_unwritten_s >= kLogRepeatReportSeconds) emit_repeat_count(now_s);
    return;
  }
  emit_repeat_count(now_s);
  g_repeat.level = level;
  g_repeat.tag.assign(tag_text);
  g_repeat.message.assign(message);
  g_repeat.have_last = true;
  emit(log_format_line(now_s, level, tag, message));
}

}  // namespace qv
