// desktop_client_bench: one run of the real client on an X server against
// the in-process test server, printing "name value" lines for
// scripts/bench-client.sh to take medians of. Not a test: the figures vary
// with the machine's load.
//   QV_BENCH_IDLE_SECONDS   idle windows (30)
//   QV_BENCH_FLOOD_SECONDS  chat flood at the line cap (60)
//   QV_BENCH_BELOW_SECONDS  chat flood below the line cap (18, at most 19)
//   QV_BENCH_PARTS          "rest", "floods", "hostile" or "all" (all)
//   QV_BENCH_ONLY           in "hostile", only the loads whose names hold this
//   QV_BENCH_CLIENT         the client program (the one this tree builds)
// Each load prints the worst probe answer (typed into the chat box until the
// server has it: network and xdotool included) and the interface thread's
// longest stretch without sleep (an upper bound on its worst tick: two ticks
// back to back count as one).
#include <QCoreApplication>
#include <QProcessEnvironment>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/desktop_client/client_under_x.h"
#include "tests/desktop_client/process_stats.h"
#include "tests/desktop_client/server_loads.h"
#include "tools/testserver/room_channels.h"
#include "tools/testserver/test_server.h"

namespace {

using Clock = std::chrono::steady_clock;
using qv::desktop::ChatProbe;
using qv::desktop::ClientRun;
using qv::desktop::Commands;
using qv::testserver::kLobbyChannelId;

constexpr int kProbeTimeoutMs = 60000;
// Probes go on this long after a load was sent, so the worst answer covers
// the whole time the client takes it in.
constexpr auto kProbeWindow = std::chrono::seconds(4);
constexpr int kLineCap = 2000;
constexpr int kLinesPerSecond = 100;

int Setting(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && std::atoi(value) > 0 ? std::atoi(value) : fallback;
}

void Print(const std::string& name, double value) {
  std::printf("%s %.1f\n", name.c_str(), value);
  std::fflush(stdout);
}

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A connected client with its window on the screen and a probe ready.
class Session {
 public:
  Session() : server_(Options()) {}

  bool Open() {
    if (!server_.start()) return Fail("the test server did not start: " + server_.error());
    run_ = std::make_unique<ClientRun>(server_.port(), qEnvironmentVariable("QV_BENCH_CLIENT"));
    const Clock::time_point start = Clock::now();
    if (!run_->Start()) return Fail("the client did not start");
    window_ = qv::desktop::WaitForMainWindow(30000);
    if (!window_) return Fail("no main window");
    start_to_window_ms_ = MsSince(start);
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(30);
    while (server_.welcomed_clients().empty()) {
      if (Clock::now() > deadline) return Fail("the client was never welcomed");
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    probe_.emplace(server_, Id(), *window_);
    return true;
  }

  bool FocusChatBox() { return probe_->FocusChatBox() || Fail("the chat box could not be clicked"); }
  bool ClickAt(int x, int y) { return probe_->ClickAt(x, y) || Fail("the window could not be clicked"); }

  void Send(const Commands& commands) {
    for (const std::string& command : commands) server_.send_command(Id(), command);
  }

  // The longest answer to probes sent one after another from now until the
  // probe window has passed; -1 when one never came.
  double WorstAnswerMs() {
    const Clock::time_point end = Clock::now() + kProbeWindow;
    double worst = 0;
    do {
      const std::optional<int64_t> answer = probe_->Answer(kProbeTimeoutMs);
      if (!answer) return -1;
      worst = std::max(worst, static_cast<double>(*answer));
    } while (Clock::now() < end);
    return worst;
  }

  double MedianAnswerMs(int probes) {
    std::vector<double> answers;
    for (int i = 0; i < probes; ++i) answers.push_back(static_cast<double>(probe_->Answer(kProbeTimeoutMs).value_or(-1)));
    std::sort(answers.begin(), answers.end());
    return answers[answers.size() / 2];
  }

  // Milliseconds from SIGTERM until the client has ended; -1 when it did
  // not within 15 s (it is then killed).
  double TerminateMs() {
    const Clock::time_point start = Clock::now();
    run_->process().terminate();
    if (!run_->process().waitForFinished(15000)) return -1;
    return MsSince(start);
  }

  uint16_t Id() const { return server_.welcomed_clients().front(); }
  int64_t Pid() const { return run_->pid(); }
  double StartToWindowMs() const { return start_to_window_ms_; }

 private:
  static qv::testserver::ServerOptions Options() {
    qv::testserver::ServerOptions options;
    options.port = 0;
    options.room = true;
    return options;
  }
  static bool Fail(const std::string& why) {
    std::fprintf(stderr, "desktop_client_bench: %s\n", why.c_str());
    return false;
  }

  qv::testserver::TestServer server_;
  std::unique_ptr<ClientRun> run_;
  std::optional<QString> window_;
  std::optional<ChatProbe> probe_;
  double start_to_window_ms_ = 0;
};

// Processor use of the whole client (percent of one core) over a stretch,
// and per thread name the share and the wake-ups per second.
class Usage {
 public:
  explicit Usage(int64_t pid) : pid_(pid), before_(qv::desktop::ThreadsByName(pid)), start_(Clock::now()) {}

  void Print(const std::string& prefix, bool per_thread) const {
    const auto after = qv::desktop::ThreadsByName(pid_);
    const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
    double total = 0;
    for (const auto& [name, counters] : after) {
      const auto earlier = before_.find(name);
      const double cpu = counters.cpu_seconds - (earlier == before_.end() ? 0 : earlier->second.cpu_seconds);
      const double wakeups = static_cast<double>(counters.voluntary_switches -
                                                 (earlier == before_.end() ? 0 : earlier->second.voluntary_switches));
      total += cpu;
      if (per_thread && (cpu > 0 || wakeups > 0)) {
        ::Print(prefix + "_cpu_percent[" + name + "]", 100 * cpu / seconds);
        ::Print(prefix + "_wakeups_per_s[" + name + "]", wakeups / seconds);
      }
    }
    ::Print(prefix + "_cpu_percent", 100 * total / seconds);
  }

 private:
  int64_t pid_;
  std::map<std::string, qv::desktop::ThreadCounters> before_;
  Clock::time_point start_;
};

void Idle(Session& session, const std::string& name, int seconds) {
  const Usage usage(session.Pid());
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  usage.Print(name, true);
}

bool AtRest(int idle_seconds) {
  Session session;
  if (!session.Open()) return false;
  Print("start_to_window_ms", session.StartToWindowMs());
  std::this_thread::sleep_for(std::chrono::seconds(2));
  Print("rss_after_start_mib", qv::desktop::ResidentMiB(session.Pid()));
  Idle(session, "idle", idle_seconds);
  Print("rss_after_idle_mib", qv::desktop::ResidentMiB(session.Pid()));
  if (!session.FocusChatBox()) return false;
  Idle(session, "idle_chat_focused", idle_seconds);
  Print("probe_at_rest_ms", session.MedianAnswerMs(5));
  qv::desktop::BusyWatch busy(session.Pid());
  session.Send(qv::desktop::Joins(1000, 1000, kLobbyChannelId));
  Print("joins_1000_worst_answer_ms", session.WorstAnswerMs());
  Print("joins_1000_longest_busy_ms", busy.StopAndTakeLongestMs());
  Print("rss_after_joins_mib", qv::desktop::ResidentMiB(session.Pid()));
  return true;
}

// Sends lines at kLinesPerSecond for the given time, first_line on.
int Flood(Session& session, int first_line, int seconds) {
  const Clock::time_point start = Clock::now();
  const int lines = seconds * kLinesPerSecond;
  for (int i = 0; i < lines; ++i) {
    std::this_thread::sleep_until(start + std::chrono::milliseconds(i * 1000 / kLinesPerSecond));
    session.Send({qv::desktop::ChannelChat(kLobbyChannelId, "flood line " + std::to_string(first_line + i))});
  }
  return first_line + lines;
}

bool ChatFloods(int below_seconds, int cap_seconds) {
  Session session;
  if (!session.Open() || !session.FocusChatBox()) return false;
  int line = 0;
  {
    const Usage usage(session.Pid());
    line = Flood(session, line, below_seconds);
    usage.Print("chat_flood_below_cap", true);
  }
  Commands rest;
  for (; line < kLineCap + 10; ++line) rest.push_back(qv::desktop::ChannelChat(kLobbyChannelId, "fill " + std::to_string(line)));
  session.Send(rest);
  Print("probe_after_fill_ms", session.WorstAnswerMs());
  {
    const Usage usage(session.Pid());
    Flood(session, line, cap_seconds);
    usage.Print("chat_flood_at_cap", true);
  }
  Print("rss_after_chat_floods_mib", qv::desktop::ResidentMiB(session.Pid()));
  return true;
}

// A row of the server tree in a window of the default size: the second
// user of the first channel (Echo first, then the name that sorts next).
constexpr int kSecondUserRowX = 100;
constexpr int kSecondUserRowY = 165;

// Another client gets the same load and SIGTERM a second after it was sent,
// while it still takes the load in.
bool TerminatedDuring(const std::string& name, const std::function<Commands(uint16_t self_id)>& load) {
  Session session;
  if (!session.Open()) return false;
  session.Send(load(session.Id()));
  std::this_thread::sleep_for(std::chrono::seconds(1));
  Print(name + "_sigterm_during_load_ms", session.TerminateMs());
  return true;
}

// select_second_user: the user's information panel is shown too.
bool Hostile(const std::string& name, const std::function<Commands(uint16_t self_id)>& load,
             bool select_second_user = false) {
  if (name.find(qEnvironmentVariable("QV_BENCH_ONLY").toStdString()) == std::string::npos) return true;
  Session session;
  if (!session.Open() || !session.FocusChatBox()) return false;
  session.MedianAnswerMs(1);
  qv::desktop::BusyWatch busy(session.Pid());
  session.Send(load(session.Id()));
  double before_click = 0;
  if (select_second_user) {
    before_click = session.MedianAnswerMs(1);
    if (!session.ClickAt(kSecondUserRowX, kSecondUserRowY) || !session.FocusChatBox()) return false;
  }
  const double worst = session.WorstAnswerMs();
  Print(name + "_worst_answer_ms", worst < 0 || before_click < 0 ? -1 : std::max(worst, before_click));
  Print(name + "_longest_busy_ms", busy.StopAndTakeLongestMs());
  Print(name + "_rss_mib", qv::desktop::ResidentMiB(session.Pid()));
  const Usage usage(session.Pid());
  std::this_thread::sleep_for(std::chrono::seconds(5));
  usage.Print(name + "_at_rest", false);
  Print(name + "_sigterm_to_exit_ms", session.TerminateMs());
  return TerminatedDuring(name, load);
}

bool HostileLoads() {
  constexpr size_t kMegabyte = 1000000;
  bool ok = Hostile("chat_line_1mb", [](uint16_t) { return qv::desktop::HugeChatLine(kLobbyChannelId, kMegabyte); });
  ok = Hostile("nickname_1mb",
               [](uint16_t) { return qv::desktop::HugeNickname(4000, kLobbyChannelId, kMegabyte); }, true) &&
       ok;
  ok = Hostile("history_30000", [](uint16_t) { return qv::desktop::History(kLobbyChannelId, 30000); }) && ok;
  ok = Hostile("userlist_10000_twice",
               [](uint16_t self) { return qv::desktop::UserListTwice(10000, self, kLobbyChannelId); }) && ok;
  ok = Hostile("private_senders_2000", [](uint16_t) { return qv::desktop::PrivateSenders(2000); }) && ok;
  ok = Hostile("channellist_100000", [](uint16_t) { return qv::desktop::ChannelList(100000); }) && ok;
  // 48,000 named rows are what fits in one command (1,033,799 of its
  // 1,048,576 bytes; a longer one ends the connection): the rest of the
  // 100,000 are dropped.
  ok = Hostile("channellist_100000_then_48000_renamed",
               [](uint16_t) {
                 qv::desktop::Commands commands = qv::desktop::ChannelList(100000);
                 commands.push_back(qv::desktop::ChannelList(48000, "r").front());
                 return commands;
               }) &&
       ok;
  ok = Hostile("own_moves_5000_then_chats",
               [](uint16_t self) { return qv::desktop::OwnMovesThenChats(5000, self); }) &&
       ok;
  ok = Hostile("renames_moves_30000", [](uint16_t self) {
         return qv::desktop::RenamesThenMoves(30000, self, kLobbyChannelId, qv::testserver::kLimitedChannelId);
       }) && ok;
  ok = Hostile("userlists_10x2000_over_90000_channels",
               [](uint16_t self) { return qv::desktop::ScatteredUserLists(90000, 2000, 10, self); }) &&
       ok;
  ok = Hostile("channellist_45000_and_one_5x_with_2000_people",
               [](uint16_t self) { return qv::desktop::ChannelListSwitching(45000, 2000, 5, self); }) &&
       ok;
  ok = Hostile("moves_12000_over_90000_channels",
               [](uint16_t self) { return qv::desktop::ScatteredMoves(90000, 2000, 12000, self); }) &&
       ok;
  ok = Hostile("renames_200_to_new_1mb_names",
               [](uint16_t) { return qv::desktop::RenamesToNewNames(4000, kLobbyChannelId, 200, kMegabyte); }) &&
       ok;
  ok = Hostile("renames_30000_to_new_4kb_names",
               [](uint16_t) { return qv::desktop::RenamesToNewNames(4000, kLobbyChannelId, 30000, 4000); }) &&
       ok;
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  const std::string parts = qEnvironmentVariable("QV_BENCH_PARTS", QStringLiteral("all")).toStdString();
  const bool all = parts == "all";
  bool ok = true;
  if (all || parts == "rest") ok = AtRest(Setting("QV_BENCH_IDLE_SECONDS", 30)) && ok;
  if (all || parts == "floods") {
    ok = ChatFloods(std::min(19, Setting("QV_BENCH_BELOW_SECONDS", 18)), Setting("QV_BENCH_FLOOD_SECONDS", 60)) && ok;
  }
  if (all || parts == "hostile") ok = HostileLoads() && ok;
  std::fflush(stdout);
  return ok ? 0 : 1;
}
