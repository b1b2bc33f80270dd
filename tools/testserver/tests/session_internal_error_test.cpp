// An exception on the network thread must end the connection, not the host
// program. This program replaces the global allocation functions so that,
// while armed, every allocation of 1 MiB or more fails: the client then runs
// out of memory reassembling a large command from the server, as it would on
// a machine with little memory left.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "audio/tests/fake_audio_backend.h"
#include "tools/testserver/tests/session_harness.h"

namespace {

constexpr std::size_t kRefusedSize = 1'048'576;
std::atomic<bool> g_refuse_large{false};

void* allocate(std::size_t size) {
  if (size >= kRefusedSize && g_refuse_large.load(std::memory_order_relaxed)) throw std::bad_alloc();
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace qv::test {
namespace {

TEST(SessionInternalError, AFailedTurnEndsTheConnectionAsLost) {
  Session session(loopback_options(), std::make_unique<FakeAudioBackend>());
  ASSERT_TRUE(session.connect());
  ASSERT_TRUE(session.log.wait_for("welcome"));
  session.log.clear();

  // Below the 1 MiB the server takes, but reassembling it grows the client's
  // buffer past 1 MiB. Made before the allocator is armed.
  const std::string large = "chat msg=" + std::string(900'000, 'x');
  g_refuse_large = true;
  session.server->send_command(1, large);
  const bool lost = session.log.wait_for("notifyconnectionlost reasonmsg=internal\\serror:\\sstd::bad_alloc");
  g_refuse_large = false;
  ASSERT_TRUE(lost);
  ASSERT_TRUE(session.log.wait_for("notifyconnectstatus status=0"));
  EXPECT_EQ(session.client.status(), kDisconnected);

  // The client itself is unharmed: it connects again.
  ASSERT_TRUE(session.connect());
  EXPECT_TRUE(session.log.wait_for("welcome"));
}

}  // namespace
}  // namespace qv::test
