// The one-shot loopback listener: what counts as the request, how long and
// how much it reads, and that it stops accepting once it has its request.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <chrono>
#include <memory>
#include <vector>

#include "app/Services/SignIn/CallbackListener.h"
#include "app/tests/support/fake_browser.h"

namespace Quorvelle::App::Services {
namespace {

using namespace std::chrono_literals;
using qv::test::FakeBrowser;

// A whole request head, closed by the blank line that HTTP puts after the headers. The tests for
// unfinished requests send text without that line.
const QByteArray kRequest = "GET /cb?token=abc.def HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

// Open() has to come first in a test, since the other helpers use the listener and the spies it
// creates.
class CallbackListenerTest : public ::testing::Test {
 protected:
  // The spies are attached before a test connects its first browser, so they see the signals of
  // the whole attempt. Tests that shorten a limit pass their own; the rest run with the defaults.
  void Open(CallbackListenerLimits limits = {}) {
    listener_ = std::make_unique<CallbackListener>(limits);
    ASSERT_TRUE(listener_->Listen());
    ASSERT_NE(listener_->Port(), 0);
    requests_ = std::make_unique<QSignalSpy>(listener_.get(), &CallbackListener::RequestReceived);
    failures_ = std::make_unique<QSignalSpy>(listener_.get(), &CallbackListener::Failed);
  }

  // qWaitFor keeps the event loop running while it waits. On a timeout the result is empty, which
  // fails the caller's comparison. The signal is taken off the spy, so a later check sees just
  // what came after it.
  QByteArray WaitForRequest() {
    if (!QTest::qWaitFor([&] { return !requests_->isEmpty(); }, 15000)) return {};
    return requests_->takeFirst().at(0).toByteArray();
  }

  // Tests the port by making a real connection to it, so it belongs after the point where the
  // listener should have stopped accepting.
  bool PortRefuses() const { return !FakeBrowser(listener_->Port()).connected(); }

  // The spies are declared after the listener and so are destroyed before the object they watch.
  std::unique_ptr<CallbackListener> listener_;
  std::unique_ptr<QSignalSpy> requests_;
  std::unique_ptr<QSignalSpy> failures_;
};

// The first part is "GET /cb?to", cut in the middle of the parameter name. Waiting until it has
// been taken keeps the two writes from arriving as one, and no request may be reported in between.
TEST_F(CallbackListenerTest, RequestSplitOverTwoWritesIsReadWhole) {
  Open();
  FakeBrowser browser(listener_->Port());
  browser.send(kRequest.left(10));
  ASSERT_TRUE(browser.waitTaken());
  EXPECT_TRUE(requests_->isEmpty());
  browser.send(kRequest.mid(10));
  EXPECT_EQ(WaitForRequest(), kRequest);
}

TEST_F(CallbackListenerTest, SilentSpeculativeConnectionDoesNotTakeTheRequestsPlace) {
  Open();
  FakeBrowser speculative(listener_->Port());
  // The silent connection must be accepted before the real one is opened; otherwise the test would
  // not show that an earlier connection can be passed over.
  ASSERT_TRUE(speculative.waitAccepted());
  FakeBrowser real(listener_->Port());
  real.send(kRequest);
  EXPECT_EQ(WaitForRequest(), kRequest);
  // The silent one is let go and nothing more is accepted.
  EXPECT_TRUE(speculative.waitClosed());
  EXPECT_TRUE(PortRefuses());
}

// Unlike the silent connection above, this one is gone before the request comes. Its end without a
// byte must not be reported as an empty request.
TEST_F(CallbackListenerTest, ConnectionClosedWithoutSendingDoesNotCount) {
  Open();
  FakeBrowser early(listener_->Port());
  ASSERT_TRUE(early.waitAccepted());
  early.close();
  FakeBrowser real(listener_->Port());
  real.send(kRequest);
  EXPECT_EQ(WaitForRequest(), kRequest);
}

TEST_F(CallbackListenerTest, FourSilentConnectionsUseUpTheAttempt) {
  CallbackListenerLimits limits;
  limits.silentConnectionGrace = 100ms;
  Open(limits);
  // Holding the browsers here keeps their connections open, so that the closing seen at the end is
  // the listener's doing.
  std::vector<std::unique_ptr<FakeBrowser>> silent;
  for (int i = 0; i < 4; ++i) silent.push_back(std::make_unique<FakeBrowser>(listener_->Port()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !failures_->isEmpty(); }, 5000));
  EXPECT_TRUE(requests_->isEmpty());
  EXPECT_TRUE(PortRefuses());
  // A silent connection kept past the grace is closed by the listener.
  EXPECT_TRUE(silent.front()->waitClosed());
}

// One silent connection past its grace costs its own place but does not end the attempt: no
// failure is signalled and the next connection is still served.
TEST_F(CallbackListenerTest, SilentConnectionDroppedAfterItsGraceLeavesRoomForTheRequest) {
  CallbackListenerLimits limits;
  limits.silentConnectionGrace = 100ms;
  Open(limits);
  FakeBrowser dropped(listener_->Port());
  EXPECT_TRUE(dropped.waitClosed());
  FakeBrowser real(listener_->Port());
  real.send(kRequest);
  EXPECT_EQ(WaitForRequest(), kRequest);
  EXPECT_TRUE(failures_->isEmpty());
}

TEST_F(CallbackListenerTest, RequestIsCutAtTheSizeCap) {
  CallbackListenerLimits limits;
  limits.maxRequestBytes = 1000;
  Open(limits);
  FakeBrowser browser(listener_->Port());
  // 6 + 5000 = 5006 bytes are sent against a cap of 1000. The request is reported with its first
  // 1000 bytes, the 6 of the opening and 994 letters, and is not refused for its length.
  browser.send("GET /?" + QByteArray(5000, 'a'));
  const QByteArray request = WaitForRequest();
  EXPECT_EQ(request.size(), 1000);
  EXPECT_TRUE(request.startsWith("GET /?aaa"));
}

TEST_F(CallbackListenerTest, DefaultCapIsSixteenKibibytes) {
  Open();
  FakeBrowser browser(listener_->Port());
  // 20006 bytes are sent and 16 * 1024 = 16384 are reported.
  browser.send("GET /?" + QByteArray(20000, 'a'));
  EXPECT_EQ(WaitForRequest().size(), 16384);
}

// The browser neither sends a blank line nor ends its sending, so the time limit is what completes
// the request. The part that arrived is still handed over and not treated as a failure.
TEST_F(CallbackListenerTest, UnfinishedRequestIsTakenAtTheTimeLimit) {
  CallbackListenerLimits limits;
  limits.requestTime = 300ms;
  Open(limits);
  FakeBrowser browser(listener_->Port());
  browser.send("GET /cb?token=abc");
  EXPECT_EQ(WaitForRequest(), "GET /cb?token=abc");
}

TEST_F(CallbackListenerTest, PeerEndingItsSendingEndsTheRequest) {
  CallbackListenerLimits limits;
  // Longer than the 15 seconds WaitForRequest allows, so the test can pass only if the end of
  // sending completes the request, not the limit.
  limits.requestTime = 60s;
  Open(limits);
  FakeBrowser browser(listener_->Port());
  browser.send("GET /cb?token=abc");
  browser.endSending();
  EXPECT_EQ(WaitForRequest(), "GET /cb?token=abc");
}

TEST_F(CallbackListenerTest, ReplyIsWrittenWholeThenTheConnectionCloses) {
  Open();
  // Attached before the reply is given, so that its completion cannot be missed. The signal's
  // argument tells whether the whole reply went out.
  QSignalSpy replies(listener_.get(), &CallbackListener::ReplyDone);
  FakeBrowser browser(listener_->Port());
  browser.send(kRequest);
  ASSERT_EQ(WaitForRequest(), kRequest);
  const QByteArray reply = "HTTP/1.1 200 OK\r\n\r\n" + QByteArray(100000, 'x');
  listener_->Reply(reply);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !replies.isEmpty(); }, 10000));
  EXPECT_TRUE(replies.takeFirst().at(0).toBool());
  // The received bytes are compared after the close, when no more can follow. The reply is 19 +
  // 100000 bytes long, so it tests more than a single short write.
  EXPECT_TRUE(browser.waitClosed());
  EXPECT_EQ(browser.received(), reply);
  EXPECT_TRUE(PortRefuses());
}

TEST_F(CallbackListenerTest, ReplyThatIsNeverTakenEndsAtItsTimeLimit) {
  CallbackListenerLimits limits;
  limits.replyTime = 200ms;
  Open(limits);
  QSignalSpy replies(listener_.get(), &CallbackListener::ReplyDone);
  // This browser does not read, so the reply can make no progress once the connection's buffers
  // are full. The attempt then ends with false in place of true.
  FakeBrowser browser(listener_->Port(), FakeBrowser::Reading::Stalled);
  browser.send(kRequest);
  ASSERT_EQ(WaitForRequest(), kRequest);
  // Many times what the buffers of a stalled browser's connection hold.
  listener_->Reply(QByteArray(1024 * 1024, 'x'));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !replies.isEmpty(); }, 10000));
  EXPECT_FALSE(replies.takeFirst().at(0).toBool());
}

// Closing on purpose is neither a request nor a failure: both spies must stay empty, so an owner
// that calls Close() gets no signal for it.
TEST_F(CallbackListenerTest, CloseStopsListeningAndDropsConnections) {
  Open();
  FakeBrowser waiting(listener_->Port());
  ASSERT_TRUE(waiting.waitAccepted());
  listener_->Close();
  EXPECT_TRUE(waiting.waitClosed());
  EXPECT_TRUE(PortRefuses());
  EXPECT_TRUE(requests_->isEmpty());
  EXPECT_TRUE(failures_->isEmpty());
}

}  // namespace
}  // namespace Quorvelle::App::Services
