#include "tests/desktop_client/process_stats.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace qv::desktop {
namespace {

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The number after "key:" in a /proc status file; 0 when absent.
int64_t StatusValue(const std::string& status, const std::string& key) {
  const size_t at = status.find("\n" + key + ":");
  if (at == std::string::npos) return 0;
  return std::stoll(status.substr(at + key.size() + 2));
}

}  // namespace

double ResidentMiB(int64_t pid) {
  const std::string status = ReadAll("/proc/" + std::to_string(pid) + "/status");
  return static_cast<double>(StatusValue(status, "VmRSS")) / 1024.0;
}

std::map<std::string, ThreadCounters> ThreadsByName(int64_t pid) {
  std::map<std::string, ThreadCounters> threads;
  const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    const std::string stat = ReadAll(task.path() / "stat");
    const size_t open = stat.find('(');
    const size_t close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) continue;
    // After the name: state, then fields 4 on; utime and stime are fields 14 and 15.
    std::istringstream rest(stat.substr(close + 2));
    std::string field;
    double utime = 0;
    double stime = 0;
    for (int number = 3; number <= 15 && rest >> field; ++number) {
      if (number == 14) utime = std::stod(field);
      if (number == 15) stime = std::stod(field);
    }
    // The main thread (the interface thread) by itself: threads that were
    // never named carry the program's name too.
    const bool main_thread = task.path().filename() == std::to_string(pid);
    // Names become one word, so "name value" lines stay two fields.
    std::string name = main_thread ? "main" : stat.substr(open + 1, close - open - 1);
    std::replace(name.begin(), name.end(), ' ', '_');
    ThreadCounters& counters = threads[name];
    counters.cpu_seconds += (utime + stime) / ticks;
    counters.voluntary_switches += StatusValue(ReadAll(task.path() / "status"), "voluntary_ctxt_switches");
  }
  return threads;
}

BusyWatch::BusyWatch(int64_t pid) {
  const std::string stat_path = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/stat";
  sampler_ = std::thread([this, stat_path] { Sample(stat_path); });
}

BusyWatch::~BusyWatch() { StopAndTakeLongestMs(); }

double BusyWatch::StopAndTakeLongestMs() {
  stop_ = true;
  if (sampler_.joinable()) sampler_.join();
  return longest_ms_;
}

void BusyWatch::Sample(const std::string& stat_path) {
  using Clock = std::chrono::steady_clock;
  bool busy = false;
  Clock::time_point busy_since;
  while (!stop_) {
    const std::string stat = ReadAll(stat_path);
    const size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) return;  // the process is gone
    const Clock::time_point now = Clock::now();
    // "R": running or ready to run; anything else is a sleep or a stop.
    if (stat[close + 2] == 'R') {
      if (!busy) busy_since = now;
      busy = true;
      longest_ms_ = std::max(longest_ms_, std::chrono::duration<double, std::milli>(now - busy_since).count());
    } else {
      busy = false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace qv::desktop
