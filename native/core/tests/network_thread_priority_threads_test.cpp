// The network thread carries the voice, so it asks for the priority the sound
// library gives its capture thread, and runs on as it was where the system
// refuses. The program stands in front of setpriority: it sees the request
// whoever runs the test, and plays the system that refuses it. The thread is
// found by its name among the process's threads, as "top -H" shows them.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "audio/tests/fake_audio_backend.h"
#include "core/client.h"
#include "core/identity.h"
#include "core/thread_priority.h"
#include "core/udp_socket.h"
#include "tests/support/setpriority_hook.h"

namespace {

struct PriorityRequest {
  int which;
  id_t who;
  int priority;
  pid_t caller;  // the thread that asked
};

std::mutex g_mutex;
std::vector<PriorityRequest> g_requests;
bool g_refuse = false;

pid_t this_thread_id() { return static_cast<pid_t>(syscall(SYS_gettid)); }

}  // namespace

bool qv::test::on_setpriority(int which, id_t who, int priority) {
  std::lock_guard lock(g_mutex);
  g_requests.push_back({which, who, priority, this_thread_id()});
  return !g_refuse;
}

namespace qv {
namespace {

struct ThreadSeen {
  pid_t id;
  int nice;
};

// The process's thread with this name, if there is one.
std::optional<ThreadSeen> thread_named(const std::string& name) {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string thread_name;
    std::getline(comm, thread_name);
    if (thread_name != name) continue;
    std::ifstream stat_file(task.path() / "stat");
    std::string stat;
    std::getline(stat_file, stat);
    // Fields after the name in parentheses; the nice value is the 19th field.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    for (int i = 3; i <= 19 && fields >> field; ++i) {
    }
    return ThreadSeen{static_cast<pid_t>(std::stoi(task.path().filename().string())), std::stoi(field)};
  }
  return std::nullopt;
}

// Whether the system lets this process give a thread a lower nice value than 0.
bool system_allows_raising() {
  bool allowed = false;
  std::thread probe([&allowed] { allowed = setpriority(PRIO_PROCESS, 0, kVoiceThreadNice) == 0; });
  probe.join();
  return allowed;
}

TEST(NetworkThreadPriority, TheNetworkThreadAsksForTheVoicePriorityAndRunsOnWhenRefused) {
  struct Row {
    const char* name;
    bool refused;
  };
  const int own_nice = getpriority(PRIO_PROCESS, static_cast<id_t>(this_thread_id()));
  for (const Row& row : {Row{"as the system answers", false}, Row{"refused", true}}) {
    SCOPED_TRACE(row.name);
    const bool granted = !row.refused && system_allows_raising();
    {
      std::lock_guard lock(g_mutex);
      g_requests.clear();
      g_refuse = row.refused;
    }
    // A server that never answers: the thread runs, sending its hellos.
    UdpSocket silent;
    ASSERT_TRUE(silent.open("127.0.0.1", 0));
    SocketAddress address;
    ASSERT_TRUE(silent.local_address(address));
    Client client(std::make_unique<test::FakeAudioBackend>());
    ASSERT_TRUE(client.connect("127.0.0.1", address.port(), "guest", "", Identity::generate()));

    std::optional<ThreadSeen> thread;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!(thread = thread_named("qv-network")) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(thread.has_value()) << "no thread named qv-network";
    // Named after the request, so the request is in.
    std::vector<PriorityRequest> asked;
    {
      std::lock_guard lock(g_mutex);
      for (const PriorityRequest& request : g_requests) {
        if (request.caller == thread->id) asked.push_back(request);
      }
    }
    ASSERT_EQ(asked.size(), 1u) << "the network thread's priority requests";
    EXPECT_EQ(asked[0].which, PRIO_PROCESS);
    EXPECT_EQ(asked[0].who, static_cast<id_t>(thread->id)) << "a nice value belongs to the thread named";
    EXPECT_EQ(asked[0].priority, kVoiceThreadNice);
    EXPECT_EQ(thread->nice, granted ? kVoiceThreadNice : own_nice);
    // The attempt goes on either way: a hello arrives.
    EXPECT_TRUE(silent.wait_readable(10'000)) << "no hello after the request";
    client.disconnect("done");
  }
}

}  // namespace
}  // namespace qv
