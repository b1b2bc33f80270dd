// A connect whose network thread cannot start must undo what it set up: the
// audio devices and the socket would otherwise stay taken until the next
// disconnect. Threads are kept from starting by making the default stack
// of a new thread larger than any address space.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "audio/tests/fake_audio_backend.h"
#include "core/client.h"

namespace qv {
namespace {

// While it lives, no thread can be started in this process.
class ThreadsCannotStart {
 public:
  ThreadsCannotStart() {
    pthread_getattr_default_np(&saved_);
    pthread_attr_t huge;
    pthread_attr_init(&huge);
    pthread_attr_setstacksize(&huge, size_t{1} << 46);
    pthread_setattr_default_np(&huge);
    pthread_attr_destroy(&huge);
  }
  ~ThreadsCannotStart() {
    pthread_setattr_default_np(&saved_);
    pthread_attr_destroy(&saved_);
  }
  ThreadsCannotStart(const ThreadsCannotStart&) = delete;
  ThreadsCannotStart& operator=(const ThreadsCannotStart&) = delete;

 private:
  pthread_attr_t saved_;
};

size_t open_descriptors() {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

std::vector<std::string> events_of(Client& client) {
  std::vector<std::string> events;
  char buffer[256];
  for (int length; (length = client.poll_event(buffer, sizeof buffer)) > 0;) {
    events.emplace_back(buffer, static_cast<size_t>(length));
  }
  return events;
}

TEST(SessionThreadStart, AConnectWhoseThreadCannotStartUndoesItsSetUp) {
  auto owned = std::make_unique<test::FakeAudioBackend>();
  test::FakeAudioBackend& backend = *owned;
  Client client(std::move(owned));
  const Identity identity = Identity::generate();
  const size_t descriptors = open_descriptors();
  bool connected = true;
  {
    ThreadsCannotStart no_threads;
    ASSERT_THROW(std::thread([] {}).join(), std::system_error) << "the seam must hold threads back";
    connected = client.connect("127.0.0.1", 9, "guest", "", identity);
  }
  EXPECT_FALSE(connected);
  EXPECT_EQ(client.last_error(), "cannot start the network thread");
  EXPECT_EQ(client.status(), kDisconnected);
  EXPECT_FALSE(backend.is_open(AudioDirection::capture));
  EXPECT_FALSE(backend.is_open(AudioDirection::playback));
  EXPECT_EQ(open_descriptors(), descriptors) << "the socket is closed";
  EXPECT_THAT(events_of(client),
              ::testing::ElementsAre("notifyconnectstatus status=1", "notifyconnectstatus status=0"));

  // Threads are back: the next connect starts as usual.
  EXPECT_TRUE(client.connect("127.0.0.1", 9, "guest", "", identity));
  EXPECT_TRUE(backend.is_open(AudioDirection::playback));
}

}  // namespace
}  // namespace qv
