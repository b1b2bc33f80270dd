// The scene backend a start picks: software where OpenGL would draw on the
// processor or cannot be had, the default with a graphics processor, and
// whatever Qt's own variables say when the user set them; and the probe's
// child, whatever becomes of it, giving the answer that decides.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QFile>
#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "app/Startup/SceneBackend.h"

namespace Quorvelle::App::Startup {
namespace {

struct BackendCase {
  const char* name;
  const char* quick_backend;
  const char* rhi_backend;
  std::optional<QString> renderer;
  bool software;
  bool renderer_asked;
};

void PrintTo(const BackendCase& row, std::ostream* os) { *os << row.name; }

class SceneBackendTest : public ::testing::TestWithParam<BackendCase> {};

TEST_P(SceneBackendTest, PicksTheBackend) {
  const BackendCase& c = GetParam();
  bool asked = false;
  const SceneBackendChoice choice =
      DecideSceneBackend(QString::fromLatin1(c.quick_backend), QString::fromLatin1(c.rhi_backend), [&] {
        asked = true;
        return c.renderer;
      });
  EXPECT_EQ(choice.software, c.software);
  EXPECT_EQ(asked, c.renderer_asked);
  EXPECT_FALSE(choice.note.isEmpty());
  if (c.renderer && c.renderer_asked) {
    EXPECT_TRUE(choice.note.contains(*c.renderer)) << choice.note.toStdString();
  }
}

const QString kLlvmpipe = QStringLiteral("llvmpipe (LLVM 15.0.6, 256 bits)");

INSTANTIATE_TEST_SUITE_P(
    Renderers, SceneBackendTest,
    ::testing::Values(BackendCase{"Llvmpipe", "", "", kLlvmpipe, true, true},
                      BackendCase{"Softpipe", "", "", QStringLiteral("softpipe"), true, true},
                      BackendCase{"SwrastInAnyCase", "", "", QStringLiteral("Mesa SWRast"), true, true},
                      BackendCase{"NoContext", "", "", std::nullopt, true, true},
                      BackendCase{"RealGpu", "", "", QStringLiteral("Mesa Intel(R) UHD Graphics 620 (KBL GT2)"), false,
                                  true},
                      BackendCase{"OtherGpu", "", "", QStringLiteral("AMD Radeon RX 6600 (radeonsi, navi23)"), false,
                                  true},
                      // The user's word wins and spares the probe.
                      BackendCase{"UserAskedForOpenGlOnLlvmpipe", "", "opengl", kLlvmpipe, false, false},
                      BackendCase{"UserAskedForSoftware", "software", "", QStringLiteral("NVIDIA GeForce"), false,
                                  false},
                      BackendCase{"UserNamedTheRhiBackend", "rhi", "", std::nullopt, false, false}),
    [](const ::testing::TestParamInfo<BackendCase>& row) { return std::string(row.param.name); });

// --- The probe's child -----------------------------------------------------------

// Writes all of text to the probe's pipe, as the real child does.
void Say(int answer, const std::string& text) {
  if (write(answer, text.data(), text.size()) != static_cast<ssize_t>(text.size())) _exit(3);
}

// A signal whose handler does nothing: it only interrupts the parent's wait.
std::atomic<int> g_interruptions{0};
void CountInterruption(int) { ++g_interruptions; }

// Whether the thread with this id is blocked in poll (or ppoll) now.
bool InPoll(pid_t thread) {
  QFile syscall(QStringLiteral("/proc/self/task/%1/syscall").arg(thread));
  if (!syscall.open(QIODevice::ReadOnly)) return false;
  const long number = syscall.readAll().split(' ').value(0).toLong();
#ifdef SYS_poll
  if (number == SYS_poll) return true;
#endif
  return number == SYS_ppoll;
}

struct ProbeCase {
  const char* name;
  std::function<void(int answer, int go)> child;  // go: readable once the test lets it answer
  bool interrupt;                                 // a signal reaches the parent while it waits
  int timeout_ms;
  bool software;
  const char* note;  // part of the start-up note
};

void PrintTo(const ProbeCase& row, std::ostream* os) { *os << row.name; }

class RendererProbeTest : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(RendererProbeTest, TheChildsOutcomeDecidesTheBackend) {
  const ProbeCase& c = GetParam();
  std::array<int, 2> go{};
  ASSERT_EQ(pipe(go.data()), 0);
  RendererProbe probe(
      [&c, &go](int answer) {
        close(go[1]);
        c.child(answer, go[0]);
      },
      c.timeout_ms);
  close(go[0]);

  // The interrupting signal arrives while the parent waits in poll; only
  // then may the child answer, so an interrupted wait read as the end would
  // miss the answer.
  struct sigaction interrupt {};
  struct sigaction previous {};
  interrupt.sa_handler = CountInterruption;
  sigemptyset(&interrupt.sa_mask);
  ASSERT_EQ(sigaction(SIGUSR1, &interrupt, &previous), 0);
  const pid_t waiter = static_cast<pid_t>(syscall(SYS_gettid));
  const pthread_t waiter_thread = pthread_self();
  g_interruptions = 0;
  bool signalled = false;
  std::thread releaser([&] {
    if (c.interrupt) {
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!InPoll(waiter) && std::chrono::steady_clock::now() < end) std::this_thread::yield();
      signalled = InPoll(waiter) && pthread_kill(waiter_thread, SIGUSR1) == 0;
      while (g_interruptions.load() == 0 && std::chrono::steady_clock::now() < end) std::this_thread::yield();
      // Only this row's child reads it; the others may be gone already.
      if (write(go[1], "g", 1) != 1) signalled = false;
    }
    close(go[1]);
  });
  bool asked = false;
  const SceneBackendChoice choice = DecideSceneBackend(QString(), QString(), [&] {
    asked = true;
    return probe.Renderer();
  });
  releaser.join();
  sigaction(SIGUSR1, &previous, nullptr);

  EXPECT_TRUE(asked);
  if (c.interrupt) {
    EXPECT_TRUE(signalled) << "the parent was never seen waiting in poll";
    EXPECT_EQ(g_interruptions.load(), 1);
  }
  EXPECT_EQ(choice.software, c.software) << choice.note.toStdString();
  EXPECT_TRUE(choice.note.contains(QString::fromUtf8(c.note))) << choice.note.toStdString();
}

void WaitForGo(int go) {
  char byte = 0;
  while (read(go, &byte, 1) < 0) {
  }
}

const char* const kGpu = "Mesa Intel(R) UHD Graphics 620 (KBL GT2)";
// Far beyond any child's answer: only the time-out row meets its limit.
constexpr int kNoTimeOut = 20000;

INSTANTIATE_TEST_SUITE_P(
    Outcomes, RendererProbeTest,
    ::testing::Values(
        ProbeCase{"RendererNamed", [](int answer, int) { Say(answer, kGpu); }, false, kNoTimeOut, false,
                  "drawing with Qt Quick's default backend"},
        ProbeCase{"SoftwareRenderer", [](int answer, int) { Say(answer, "llvmpipe (LLVM 15.0.6, 256 bits)"); },
                  false, kNoTimeOut, true, "\"llvmpipe (LLVM 15.0.6, 256 bits)\" draws on the processor"},
        ProbeCase{"NoContext", [](int, int) {}, false, kNoTimeOut, true, "no OpenGL context"},
        // Whatever it wrote before it died is not an answer.
        ProbeCase{"ChildKilled",
                  [](int answer, int) {
                    Say(answer, kGpu);
                    raise(SIGKILL);
                  },
                  false, kNoTimeOut, true, "no OpenGL context"},
        ProbeCase{"ChildFailed",
                  [](int answer, int) {
                    Say(answer, kGpu);
                    _exit(1);
                  },
                  false, kNoTimeOut, true, "no OpenGL context"},
        // A child that never answers is ended at the time-out.
        ProbeCase{"TimeOut", [](int, int) { pause(); }, false, 300, true, "no OpenGL context"},
        ProbeCase{"InterruptedWait",
                  [](int answer, int go) {
                    WaitForGo(go);
                    Say(answer, kGpu);
                  },
                  true, kNoTimeOut, false, "drawing with Qt Quick's default backend"}),
    [](const ::testing::TestParamInfo<ProbeCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace Quorvelle::App::Startup
