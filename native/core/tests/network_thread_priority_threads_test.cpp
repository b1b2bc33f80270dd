// The network thread carries the voice, so it runs at the priority the sound
// library gives its capture thread wherever the system allows raising one.
// Found by its name among the process's threads, as "top -H" shows them.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "audio/tests/fake_audio_backend.h"
#include "core/client.h"
#include "core/identity.h"
#include "core/thread_priority.h"
#include "core/udp_socket.h"

namespace qv {
namespace {

// The nice value of the process's thread with this name, if there is one.
std::optional<int> nice_of_thread_named(const std::string& name) {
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
    return std::stoi(field);
  }
  return std::nullopt;
}

// Whether this process may give a thread a lower nice value than 0.
bool may_raise_priority() {
  bool allowed = false;
  std::thread probe([&allowed] {
    allowed = setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), kVoiceThreadNice) == 0;
  });
  probe.join();
  return allowed;
}

TEST(NetworkThreadPriority, TheNetworkThreadRunsAtTheVoicePriorityWhereAllowed) {
  // A server that never answers: the thread runs, sending its hellos.
  UdpSocket silent;
  ASSERT_TRUE(silent.open("127.0.0.1", 0));
  SocketAddress address;
  ASSERT_TRUE(silent.local_address(address));
  Client client(std::make_unique<test::FakeAudioBackend>());
  ASSERT_TRUE(client.connect("127.0.0.1", address.port(), "guest", "", Identity::generate()));

  std::optional<int> nice;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!(nice = nice_of_thread_named("qv-network")) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(nice.has_value()) << "no thread named qv-network";
  EXPECT_EQ(*nice, may_raise_priority() ? kVoiceThreadNice : 0);
  client.disconnect("done");
}

}  // namespace
}  // namespace qv
