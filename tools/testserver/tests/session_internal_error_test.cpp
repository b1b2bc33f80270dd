// An exception on the network thread must end the connection, not the host
// program. This program replaces the global allocation functions so that,
// while armed, every allocation of 1 MiB or more fails: the client then runs
// out of memory reassembling a large command from the server, as it would on
// a machine with little memory left.

#include <gtest/gtest.h>

#include <new>
#include <string>

#include "audio/tests/fake_audio_backend.h"
#include "tests/support/allocation_hook.h"
#include "tools/testserver/tests/session_harness.h"

namespace {

constexpr std::size_t kRefusedSize = 1'048'576;

void refuse_large(std::size_t size) {
  if (size >= kRefusedSize) throw std::bad_alloc();
}

}  // namespace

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
  qv::test::g_allocation_hook = &refuse_large;
  session.server->send_command(1, large);
  const bool lost = session.log.wait_for("notifyconnectionlost reasonmsg=internal\\serror:\\sstd::bad_alloc");
  qv::test::g_allocation_hook = nullptr;
  ASSERT_TRUE(lost);
  ASSERT_TRUE(session.log.wait_for("notifyconnectstatus status=0"));
  EXPECT_EQ(session.client.status(), kDisconnected);

  // The client itself is unharmed: it connects again.
  ASSERT_TRUE(session.connect());
  EXPECT_TRUE(session.log.wait_for("welcome"));
}

}  // namespace
}  // namespace qv::test
