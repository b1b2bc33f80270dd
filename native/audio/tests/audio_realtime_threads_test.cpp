// Real-time priority for the sound threads: what is asked and in which order,
// that a refusal leaves the thread running and is told once, that each device
// thread of the real backend asks as it starts, and what the system itself
// answers (whoever runs the tests: a grant must show in the thread's policy,
// a refusal must leave it ordinary).

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "audio/audio_backend.h"
#include "audio/audio_constants.h"
#include "audio/realtime_priority.h"
#include "core/log.h"
#include "tests/support/temp_dir.h"

namespace qv {
namespace {

constexpr const char* kRefusalText = "real-time priority was refused";

// The answers the fake calls give and what they were asked. Plain function
// pointers make the seam, so the record is process-wide; each test resets it.
struct Recorder {
  std::atomic<int> scheduler_answer{0};
  std::atomic<bool> service_answer{false};
  std::atomic<int> scheduler_calls{0};
  std::atomic<int> service_calls{0};
  std::atomic<int> last_priority{0};
  std::mutex threads_mutex;
  std::set<long> threads;
};
Recorder g_recorder;

int fake_scheduler(int priority) {
  g_recorder.scheduler_calls.fetch_add(1);
  g_recorder.last_priority.store(priority);
  std::lock_guard lock(g_recorder.threads_mutex);
  g_recorder.threads.insert(syscall(SYS_gettid));
  return g_recorder.scheduler_answer.load();
}

bool fake_service() {
  g_recorder.service_calls.fetch_add(1);
  return g_recorder.service_answer.load();
}

constexpr RealtimeCalls kFakeCalls{&fake_scheduler, &fake_service};

class RealtimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_recorder.scheduler_calls = 0;
    g_recorder.service_calls = 0;
    g_recorder.last_priority = 0;
    g_recorder.threads.clear();
    std::filesystem::remove(log_path_);
    log_set_file(log_path_.string(), kLogInfo, false);
  }
  void TearDown() override { log_set_file("", kLogInfo, true); }

  void answer(int scheduler, bool service) {
    g_recorder.scheduler_answer = scheduler;
    g_recorder.service_answer = service;
  }

  // The refusal lines so far, repeats that the log folded into a count
  // included (a line of another kind makes the log write that count).
  int refusals_logged() const {
    log_write(kLogInfo, "test", "counting");
    std::ifstream in(log_path_);
    int count = 0;
    for (std::string line; std::getline(in, line);) {
      if (line.find(kRefusalText) != std::string::npos) {
        EXPECT_NE(line.find("[INFO ]"), std::string::npos) << line;
        ++count;
      }
      if (line.find("last message repeated") != std::string::npos) ++count;
    }
    return count;
  }

  test::TempDir dir_;
  std::filesystem::path log_path_ = dir_ / "client.log";
};

TEST_F(RealtimeTest, SchedulerFirstThenServiceAndARefusalIsToldOnce) {
  struct Case {
    const char* name;
    int scheduler;
    bool service;
    RealtimeGrant grant;
    int service_calls;
    int refusals_logged;
  };
  const Case cases[] = {
      {"the scheduler grants: the service is not asked", 0, false, RealtimeGrant::scheduler, 0, 0},
      {"the scheduler refuses, the service grants", EPERM, true, RealtimeGrant::desktop_service, 3, 0},
      {"both refuse: told once for three threads", EPERM, false, RealtimeGrant::refused, 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    answer(c.scheduler, c.service);
    std::atomic<bool> told{false};
    for (int thread = 0; thread < 3; ++thread) EXPECT_EQ(raise_audio_thread(kFakeCalls, told), c.grant);
    EXPECT_EQ(g_recorder.scheduler_calls.load(), 3);
    EXPECT_EQ(g_recorder.last_priority.load(), kAudioRealtimePriority);
    EXPECT_EQ(g_recorder.service_calls.load(), c.service_calls);
    EXPECT_EQ(refusals_logged(), c.refusals_logged);
  }
}

// Generous: only a machine that has stopped would reach it.
constexpr auto kCallbackPatience = std::chrono::seconds(30);

struct Blocks {
  std::atomic<int> count{0};
};

void count_block(void* user, float*, uint32_t) { static_cast<Blocks*>(user)->count.fetch_add(1); }

bool wait_for_blocks(const Blocks& blocks, int wanted) {
  const auto deadline = std::chrono::steady_clock::now() + kCallbackPatience;
  while (blocks.count.load() < wanted) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

TEST_F(RealtimeTest, EveryDeviceThreadOfTheSdlBackendAsksOnceAndRunsOnWhenRefused) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  answer(EPERM, false);
  const std::unique_ptr<AudioBackend> backend = make_sdl_audio_backend(kFakeCalls);
  ASSERT_TRUE(backend->init());
  Blocks captured, played, played_again;
  ASSERT_EQ(backend->open(AudioDirection::capture, "", &count_block, &captured), OpenResult::started);
  ASSERT_EQ(backend->open(AudioDirection::playback, "", &count_block, &played), OpenResult::started);
  // Several blocks each way: the threads keep calling back after the refusal.
  EXPECT_TRUE(wait_for_blocks(captured, 3));
  EXPECT_TRUE(wait_for_blocks(played, 3));
  EXPECT_EQ(g_recorder.scheduler_calls.load(), 2);
  EXPECT_EQ(g_recorder.threads.size(), 2u);
  EXPECT_EQ(g_recorder.threads.count(syscall(SYS_gettid)), 0u) << "asked from the caller's thread";
  // A reopened device runs on a new thread, which asks in its turn.
  ASSERT_EQ(backend->open(AudioDirection::playback, "", &count_block, &played_again), OpenResult::started);
  EXPECT_TRUE(wait_for_blocks(played_again, 3));
  EXPECT_EQ(g_recorder.scheduler_calls.load(), 3);
  backend->close(AudioDirection::capture);
  backend->close(AudioDirection::playback);
  backend->quit();
  EXPECT_EQ(refusals_logged(), 1);
}

TEST_F(RealtimeTest, TheSystemsAnswerShowsInTheThreadsPolicy) {
  RealtimeGrant grant = RealtimeGrant::refused;
  int policy = -1;
  sched_param parameters{};
  std::thread([&] {
    std::atomic<bool> told{false};
    grant = raise_audio_thread(system_realtime_calls(), told);
    policy = sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
    sched_getparam(0, &parameters);
  }).join();
  switch (grant) {
    case RealtimeGrant::scheduler:
      EXPECT_EQ(policy, SCHED_FIFO);
      EXPECT_EQ(parameters.sched_priority, kAudioRealtimePriority);
      break;
    case RealtimeGrant::desktop_service:
      EXPECT_TRUE(policy == SCHED_RR || policy == SCHED_FIFO) << policy;
      EXPECT_GT(parameters.sched_priority, 0);
      break;
    case RealtimeGrant::refused:
      EXPECT_EQ(policy, SCHED_OTHER);
      EXPECT_EQ(refusals_logged(), 1);
      break;
  }
}

}  // namespace
}  // namespace qv
