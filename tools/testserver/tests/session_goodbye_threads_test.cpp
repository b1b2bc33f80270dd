// The goodbye: a disconnect while connected waits until "disconnect" has
// left, however long the network thread takes to get to it, within a bound
// counted on the clock. Here the thread is held inside a send of its own
// (the acknowledgement of a server command) while the caller disconnects,
// and the manual clock stands still, so the bound cannot pass by itself.
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "tests/support/manual_clock.h"
#include "tests/support/send_hook.h"
#include "tools/testserver/tests/session_harness.h"

namespace {

// Holds the first send to the armed port until released.
class SendLatch {
 public:
  void arm(uint16_t port) {
    entered_ = {};
    release_ = {};
    released_ = release_.get_future().share();
    port_.store(port);
  }
  bool wait_until_entered() { return entered_.get_future().wait_for(std::chrono::seconds(10)) == std::future_status::ready; }
  void release() { release_.set_value(); }

  void sending(const sockaddr* destination) {
    if (destination == nullptr || port_.load() == 0) return;
    uint16_t port = 0;
    if (destination->sa_family == AF_INET6) port = ntohs(reinterpret_cast<const sockaddr_in6*>(destination)->sin6_port);
    if (destination->sa_family == AF_INET) port = ntohs(reinterpret_cast<const sockaddr_in*>(destination)->sin_port);
    uint16_t expected = port;
    if (port == 0 || !port_.compare_exchange_strong(expected, 0)) return;
    entered_.set_value();
    released_.wait();
  }

 private:
  std::atomic<uint16_t> port_{0};
  std::promise<void> entered_;
  std::promise<void> release_;
  std::shared_future<void> released_;
};

SendLatch g_send;

}  // namespace

void qv::test::on_sendto(const sockaddr* destination, socklen_t) { g_send.sending(destination); }

namespace qv::test {
namespace {

TEST(SessionGoodbyeTest, TheGoodbyeWaitsForANetworkThreadThatIsBusyElsewhere) {
  ScopedManualClock clock;
  Session session;
  ASSERT_TRUE(session.connect());
  ASSERT_TRUE(session.log.wait_for("welcome"));
  ASSERT_EQ(session.commands_from(1, 1).back(), "clientinit name=guest password version=0.3.0");

  g_send.arm(session.server->port());
  session.server->send_command(1, "notice msg=hold");
  ASSERT_TRUE(g_send.wait_until_entered()) << "the acknowledgement was never sent";
  std::atomic<bool> returned{false};
  std::thread caller([&] {
    session.client.disconnect("bye");
    returned = true;
  });
  // Not a wait for something to happen but the span in which a fixed grace
  // would run out: a caller that gave up on the goodbye by then would stop
  // the thread before it came back to its queue.
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  EXPECT_FALSE(returned.load()) << "the caller went on while the thread was held";
  g_send.release();
  caller.join();
  EXPECT_EQ(session.client.status(), kDisconnected);
  EXPECT_EQ(session.commands_from(1, 2).back(), "disconnect msg=bye");
}

}  // namespace
}  // namespace qv::test
