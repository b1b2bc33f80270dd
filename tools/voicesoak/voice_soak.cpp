// A soak run of voice between two clients through the room server, as two
// people would hear it:
//   voice_soak [PEER_PROGRAM]
// Starts a room server, two client processes (quorvelle-voice-peer) whose
// sound devices are named pipes of SDL's disk driver, feeds speech-like words
// into the first one's capture at the pace of a sound card, reads the second
// one's playback at the same pace, and disturbs a stretch in the middle.
// Reports, per stretch of the run, the mouth-to-ear delay of each word and
// the runs of exact silence inside words, and for each such dropout what was
// late around it. Figures only, never a pass mark.
//   voice_soak --loud-talkers
// Mixes five loud talkers (and one alone) in this process and counts the
// output samples at full scale.
//
// Environment: QV_SOAK_SCENARIO: "cpu" (a busy loop on every core, the
// default), "jitter" (the talker's packets each held 0-120 ms on their way
// to the server), "continuous" (that jitter, for a talker whose pauses are
// 0.15-0.25 s) or "calm" (nothing). QV_SOAK_LOAD_START (15),
// QV_SOAK_LOAD_SECONDS (30; 20 for "continuous") and QV_SOAK_AFTER_SECONDS
// (30), all of the speech; QV_SOAK_LOAD_THREADS (the number of cores).

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/wire_constants.h"
#include "tools/testserver/test_server.h"
#include "tools/voicesoak/burn_cores.h"
#include "tools/voicesoak/jitter_proxy.h"
#include "tools/voicesoak/loud_talkers.h"
#include "tools/voicesoak/paced_pipe.h"
#include "tools/voicesoak/playback_analysis.h"
#include "tools/voicesoak/speech_signal.h"
#include "tools/voicesoak/timing_backend.h"

extern char** environ;

namespace qv::soak {
namespace {

namespace fs = std::filesystem;

// Gaps between a device's callbacks, or between a talker's packets at the
// server, beyond this are worth naming next to a dropout.
constexpr double kLateMs = 30.0;
constexpr double kWindowSeconds = 5.0;
// After a disturbance the delay has this long to come back.
constexpr double kRecoveryMs = 10000.0;
constexpr int kJitterHoldMs = 120;

double env_number(const char* name, double fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? std::atof(value) : fallback;
}

// One client process with its devices on pipes in folder.
class Peer {
 public:
  Peer(const std::string& program, const fs::path& folder, const std::string& nick, uint16_t port)
      : timings_(folder / (nick + ".times")), capture_(folder / (nick + ".in")), playback_(folder / (nick + ".out")) {
    ::mkfifo(capture_.c_str(), 0600);
    ::mkfifo(playback_.c_str(), 0600);
    std::vector<std::string> env = {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILEIN=" + capture_.string(),
                                    "SDL_DISKAUDIOFILE=" + playback_.string(), "SDL_DISKAUDIODELAY=0"};
    for (char** entry = environ; *entry != nullptr; ++entry) {
      if (std::string_view(*entry).rfind("SDL_", 0) != 0) env.emplace_back(*entry);
    }
    std::vector<char*> envp;
    for (auto& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string port_text = std::to_string(port);
    std::string nick_text = nick;
    std::string timings_text = timings_.string();
    std::string program_text = program;
    char* argv[] = {program_text.data(), port_text.data(), nick_text.data(), timings_text.data(), nullptr};
    if (::posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0) pid_ = -1;
  }
  ~Peer() { stop(); }

  bool started() const { return pid_ > 0; }
  const fs::path& capture() const { return capture_; }
  const fs::path& playback() const { return playback_; }

  // Ends the process and reads the times of its device callbacks.
  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    std::ifstream in(timings_);
    std::string direction;
    double ms = 0.0;
    while (in >> direction >> ms) (direction == "capture" ? capture_times : playback_times).push_back(ms);
  }

  std::vector<double> capture_times;
  std::vector<double> playback_times;

 private:
  fs::path timings_;
  fs::path capture_;
  fs::path playback_;
  pid_t pid_ = -1;
};

// The gaps beyond kLateMs in a series of times: (time the gap ended, its length).
std::vector<std::pair<double, double>> gaps_in(const std::vector<double>& times) {
  std::vector<std::pair<double, double>> gaps;
  for (size_t i = 1; i < times.size(); ++i) {
    if (times[i] - times[i - 1] > kLateMs) gaps.emplace_back(times[i], times[i] - times[i - 1]);
  }
  return gaps;
}

struct Stretch {
  std::vector<double> delays;
  size_t words = 0;
  size_t unheard = 0;
  size_t dropouts = 0;
  double silent_ms = 0.0;
};

double median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void print_stretch(const char* label, const Stretch& stretch) {
  const double worst = stretch.delays.empty() ? 0.0 : *std::max_element(stretch.delays.begin(), stretch.delays.end());
  std::printf("%-22s words %3zu  unheard %2zu  delay median %6.1f ms  worst %6.1f ms  dropouts %2zu (%6.1f ms)\n",
              label, stretch.words, stretch.unheard, median(stretch.delays), worst, stretch.dropouts,
              stretch.silent_ms);
}

void add_word(Stretch& stretch, const HeardWord& word) {
  ++stretch.words;
  if (!word.heard) {
    ++stretch.unheard;
    return;
  }
  stretch.delays.push_back(word.delay_ms);
  stretch.dropouts += word.dropouts.size();
  for (const Dropout& dropout : word.dropouts) stretch.silent_ms += dropout.length_ms;
}

// The gaps that overlap [from, to], with their end relative to the dropout's start.
void print_suspects(const char* what, const std::vector<std::pair<double, double>>& gaps, double from, double to,
                    double dropout_start) {
  for (const auto& [ended, length] : gaps) {
    if (ended >= from && ended - length <= to) {
      std::printf("      %-28s gap of %6.1f ms ending %+7.1f ms from the dropout's start\n", what, length,
                  ended - dropout_start);
    }
  }
}

int run(const std::string& peer_program, const std::string& self_program) {
  std::signal(SIGPIPE, SIG_IGN);
  const char* scenario_text = std::getenv("QV_SOAK_SCENARIO");
  const std::string scenario = scenario_text != nullptr && *scenario_text != '\0' ? scenario_text : "cpu";
  if (scenario != "cpu" && scenario != "jitter" && scenario != "continuous" && scenario != "calm") {
    std::fprintf(stderr, "voice_soak: unknown QV_SOAK_SCENARIO %s\n", scenario.c_str());
    return 2;
  }
  const bool continuous = scenario == "continuous";
  const double load_start = env_number("QV_SOAK_LOAD_START", 15.0);
  const double load_seconds = env_number("QV_SOAK_LOAD_SECONDS", continuous ? 20.0 : 30.0);
  const double seconds = load_start + load_seconds + env_number("QV_SOAK_AFTER_SECONDS", 30.0);
  const auto load_threads = static_cast<unsigned>(
      env_number("QV_SOAK_LOAD_THREADS", static_cast<double>(std::max(1u, std::thread::hardware_concurrency()))));

  const fs::path folder = fs::temp_directory_path() / ("voice-soak-" + std::to_string(::getpid()));
  fs::create_directories(folder);

  testserver::ServerOptions options;
  options.port = 0;
  options.room = true;
  // Every payload of the run: 50 a second, and room to spare.
  options.kept_voice_payloads = static_cast<size_t>(seconds * 100.0) + 1000;
  testserver::TestServer server(options);
  if (!server.start()) {
    std::fprintf(stderr, "voice_soak: %s\n", server.error().c_str());
    return 1;
  }
  const Speech speech =
      continuous ? make_speech(seconds, 7, kBreathPauseMin, kBreathPauseMax) : make_speech(seconds, 7);

  JitterProxy uplink(server.port());
  if (uplink.port() == 0) {
    std::fprintf(stderr, "voice_soak: cannot start the uplink relay\n");
    return 1;
  }
  Peer talker(peer_program, folder, "talker", uplink.port());
  Peer listener(peer_program, folder, "listener", server.port());
  if (!talker.started() || !listener.started()) {
    std::fprintf(stderr, "voice_soak: cannot start %s\n", peer_program.c_str());
    return 1;
  }
  PacedPipe talker_mouth(talker.capture(), PacedPipe::Way::feed, [&speech](size_t index, float* block) {
    const size_t begin = index * 960;
    for (size_t i = 0; i < 960 && begin + i < speech.samples.size(); ++i) block[i] = speech.samples[begin + i];
  });
  PacedPipe talker_ear(talker.playback(), PacedPipe::Way::drain);
  PacedPipe listener_mouth(listener.capture(), PacedPipe::Way::feed);
  PacedPipe listener_ear(listener.playback(), PacedPipe::Way::drain);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (server.welcomed_clients().size() < 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (server.welcomed_clients().size() < 2) {
    std::fprintf(stderr, "voice_soak: the clients did not connect\n");
    return 1;
  }
  // Both in the room and their devices running before the first word.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  listener_ear.start_recording();
  talker_mouth.start_recording();
  const double speech_start = monotonic_now_ms();

  std::this_thread::sleep_for(std::chrono::duration<double>(load_start));
  const double load_from = monotonic_now_ms();
  {
    std::unique_ptr<BurnCores> burner;
    if (scenario == "cpu") burner = std::make_unique<BurnCores>(self_program, load_threads, load_seconds);
    if (scenario == "jitter" || continuous) uplink.hold_up_to(kJitterHoldMs);
    std::this_thread::sleep_for(std::chrono::duration<double>(load_seconds));
    uplink.hold_up_to(0);
  }
  const double load_to = monotonic_now_ms();
  std::this_thread::sleep_for(std::chrono::duration<double>(std::max(0.0, seconds - load_start - load_seconds)));

  // Each client closes its own devices, which ends the pipes' threads.
  talker.stop();
  listener.stop();
  talker_mouth.stop();
  talker_ear.stop();
  listener_mouth.stop();
  listener_ear.stop();
  // Arrival times within talk spurts: the first packet after an end of talk
  // starts a new series.
  std::vector<std::vector<double>> spurts(1);
  // The two connect at once, so the talker is the one that sent voice.
  uint16_t talker_id = 0;
  for (uint16_t id : server.welcomed_clients()) {
    if (server.voice_from(id).size() > server.voice_from(talker_id).size()) talker_id = id;
  }
  const std::vector<Bytes> payloads = server.voice_from(talker_id);
  const std::vector<int64_t> arrived = server.voice_times_from(talker_id);
  for (size_t i = 0; i < payloads.size() && i < arrived.size(); ++i) {
    if (payloads[i].size() <= kVoiceSendHeaderSize) {
      spurts.emplace_back();
    } else {
      spurts.back().push_back(static_cast<double>(arrived[i]));
    }
  }
  server.stop();
  fs::remove_all(folder);

  const std::vector<HeardWord> words = analyse(speech, talker_mouth.recorded(), listener_ear.recorded());
  const char* disturbance = scenario == "cpu"    ? "a busy loop on every core"
                            : scenario == "calm" ? "nothing (calm)"
                                                 : "uplink packets each held 0-120 ms";
  std::printf("voice soak (%s): %.0f s of %s speech, %s from %.0f s for %.0f s\n", scenario.c_str(), seconds,
              continuous ? "near-continuous" : "word-by-word", disturbance, load_start, load_seconds);
  std::printf("pipes' worst lateness (real-time threads: %s): talker's capture %.1f ms, listener's playback %.1f ms\n",
              talker_mouth.realtime() && listener_ear.realtime() ? "yes" : "no", talker_mouth.worst_lateness_ms(),
              listener_ear.worst_lateness_ms());
  std::printf("\nover time (%.0f s stretches):\n", kWindowSeconds);
  std::map<int, Stretch> windows;
  Stretch before, loaded, recovering, after;
  for (const HeardWord& word : words) {
    add_word(windows[static_cast<int>((word.spoken_ms - speech_start) / 1000.0 / kWindowSeconds)], word);
    add_word(word.spoken_ms < load_from               ? before
             : word.spoken_ms < load_to               ? loaded
             : word.spoken_ms < load_to + kRecoveryMs ? recovering
                                                      : after,
             word);
  }
  for (const auto& [index, stretch] : windows) {
    char label[64];
    std::snprintf(label, sizeof label, "%3.0f-%3.0f s", index * kWindowSeconds, (index + 1) * kWindowSeconds);
    print_stretch(label, stretch);
  }
  std::printf("\nby load:\n");
  print_stretch("calm before", before);
  print_stretch("disturbed", loaded);
  print_stretch("first 10 s after", recovering);
  print_stretch("from 10 s after", after);
  size_t clipped = 0;
  for (float sample : listener_ear.recorded().samples) clipped += std::fabs(sample) >= 1.0f ? 1u : 0u;
  const auto worst = [](const Stretch& stretch) {
    return stretch.delays.empty() ? 0.0 : *std::max_element(stretch.delays.begin(), stretch.delays.end());
  };
  std::printf(
      "\nsummary %s: delay median before %.1f  during %.1f  first 10 s after %.1f  from 10 s after %.1f (worst %.1f) "
      "ms; dropouts %zu; clipped samples %zu\n",
      scenario.c_str(), median(before.delays), median(loaded.delays), median(recovering.delays), median(after.delays),
      worst(after), before.dropouts + loaded.dropouts + recovering.dropouts + after.dropouts, clipped);

  const auto capture_gaps = gaps_in(talker.capture_times);
  std::vector<std::pair<double, double>> arrival_gaps;
  for (const auto& spurt : spurts) {
    for (const auto& gap : gaps_in(spurt)) arrival_gaps.push_back(gap);
  }
  const auto playback_gaps = gaps_in(listener.playback_times);
  // Runs of blocks the listener's client did not deliver in time: (end, length).
  std::vector<std::pair<double, double>> underrun_runs;
  const TimedBlocks& heard = listener_ear.recorded();
  const std::vector<bool>& underruns = listener_ear.underruns();
  size_t underrun_blocks = 0;
  for (size_t i = 0; i < underruns.size() && i < heard.block_ms.size(); ++i) {
    if (!underruns[i]) continue;
    ++underrun_blocks;
    if (i > 0 && underruns[i - 1] && !underrun_runs.empty()) {
      underrun_runs.back() = {heard.block_ms[i] + 20.0, underrun_runs.back().second + 20.0};
    } else {
      underrun_runs.emplace_back(heard.block_ms[i] + 20.0, 20.0);
    }
  }
  std::printf(
      "\nlate beyond %.0f ms over the run: talker's capture %zu, talker's packets at the server %zu, "
      "listener's playback %zu\n",
      kLateMs, capture_gaps.size(), arrival_gaps.size(), playback_gaps.size());
  std::printf("listener's device underruns (its playback thread did not deliver in time): %zu blocks (%.0f ms)\n",
              underrun_blocks, 20.0 * static_cast<double>(underrun_blocks));
  std::printf("\ndropouts (time from the start of speech), with what was late in the 400 ms before:\n");
  for (const HeardWord& word : words) {
    for (const Dropout& dropout : word.dropouts) {
      std::printf("  %7.2f s: %6.1f ms of exact silence in a word spoken at %7.2f s\n",
                  (dropout.at_ms - speech_start) / 1000.0, dropout.length_ms, (word.spoken_ms - speech_start) / 1000.0);
      const double from = dropout.at_ms - 400.0;
      const double end = dropout.at_ms + dropout.length_ms;
      print_suspects("talker's capture callback", capture_gaps, from, dropout.at_ms, dropout.at_ms);
      print_suspects("talker's packets at server", arrival_gaps, from, dropout.at_ms, dropout.at_ms);
      print_suspects("listener's playback callback", playback_gaps, from, end, dropout.at_ms);
      print_suspects("listener's device underran", underrun_runs, dropout.at_ms, end, dropout.at_ms);
    }
  }
  return 0;
}

}  // namespace
}  // namespace qv::soak

int main(int argc, char** argv) {
  if (argc >= 2 && std::string_view(argv[1]) == "--burn") {
    return argc == 4 ? qv::soak::burn_cores(std::atoi(argv[2]), std::atof(argv[3])) : 2;
  }
  if (argc >= 2 && std::string_view(argv[1]) == "--loud-talkers") {
    // Peaks of -0.9 dBFS.
    constexpr float kLoudPeak = 0.902f;
    constexpr double kSeconds = 40.0;
    for (int talkers : {1, 5}) {
      const qv::soak::LoudMix mix = qv::soak::mix_loud_talkers(talkers, kSeconds, kLoudPeak);
      std::printf(
          "%d talker(s) peaking at -0.9 dBFS for %.0f s: clipped samples %zu (a clamp of the plain sum: %zu), "
          "samples the limiter changed %zu, peak of the plain sum %.6f, output peak %.6f\n",
          talkers, kSeconds, mix.clipped, mix.clipped_plain, mix.touched, static_cast<double>(mix.sum_peak),
          static_cast<double>(mix.peak));
    }
    return 0;
  }
  const std::filesystem::path self = std::filesystem::canonical("/proc/self/exe");
  const std::string peer = argc >= 2 ? argv[1] : (self.parent_path() / "quorvelle-voice-peer").string();
  return qv::soak::run(peer, self.string());
}
