// The GET helper against a local server: outcomes, the whole-exchange time
// limit, the size cap and the addresses it refuses to reach.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QStringList>
#include <QTest>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

#include "app/Services/Shared/HttpGet.h"
#include "app/Services/Shared/ServiceEndpoints.h"
#include "app/tests/app_test_environment.h"
#include "app/tests/support/http_double.h"

namespace Quorvelle::App::Services {
namespace {

using namespace std::chrono_literals;
using qv::test::HttpDouble;
using Outcome = HttpResult::Outcome;

// Every Qt message while it lives, from any thread (one recorder at a time:
// the handler is global).
class MessageRecorder {
 public:
  // qInstallMessageHandler returns the handler it replaces, which is kept for the destructor.
  // Until then messages reach only this recorder, because Record does not pass them on.
  MessageRecorder() { previous_ = qInstallMessageHandler(&MessageRecorder::Record); }
  ~MessageRecorder() {
    // The old handler goes back before the list is cleared, so that new messages no longer come
    // here. The list is static and outlives the object; without the clearing, the next recorder
    // would start with old messages.
    qInstallMessageHandler(previous_);
    std::lock_guard lock(Mutex());
    Seen().clear();
  }
  // A copy would put the handler back and clear the list a second time, while the first recorder
  // is still in use.
  MessageRecorder(const MessageRecorder&) = delete;
  MessageRecorder& operator=(const MessageRecorder&) = delete;

  // Returns a copy made under the lock, so the caller can read it while other threads go on
  // logging.
  QStringList seen() const {
    std::lock_guard lock(Mutex());
    return Seen();
  }

 private:
  // Static, as are the list and Record, because Qt takes a plain function as handler and gives it
  // no object to reach.
  static std::mutex& Mutex() {
    static std::mutex mutex;
    return mutex;
  }
  static QStringList& Seen() {
    static QStringList messages;
    return messages;
  }
  static void Record(QtMsgType, const QMessageLogContext&, const QString& text) {
    // Runs on whichever thread logs the message, so the list must be locked here too.
    std::lock_guard lock(Mutex());
    Seen().append(text);
  }

  QtMessageHandler previous_;
};

class HttpGetTest : public ::testing::Test {
 protected:
  // Turns the callback into a return value by running the event loop until the result is there.
  // The defaults allow 5 seconds and a body of 1024 bytes.
  HttpResult Get(const QUrl& url, HttpLimits limits = {5s, 1024}) {
    std::optional<HttpResult> got;
    // Declared after got and so destroyed before it. If the wait gives up, the request is dropped
    // with the context while got, which the callback writes to, still exists.
    QObject context;
    HttpGet(url, limits, &context, [&](HttpResult result) { got = std::move(result); });
    // 20 seconds is well above the limits passed in, so this fails only if the callback does not
    // come at all. The caller then gets a default result.
    EXPECT_TRUE(QTest::qWaitFor([&] { return got.has_value(); }, 20000));
    return got.value_or(HttpResult{});
  }

  // Must stay above the override below, whose initial value asks this server for its address:
  // members are set up in the order of their declaration.
  HttpDouble server_;
  // Plain http to 127.0.0.1 is only spoken while an override is set.
  Testing::ScopedEnvironmentVariable override_{kUpdateHostVariable, server_.base().toString().toUtf8()};
};

TEST_F(HttpGetTest, SuccessGivesTheBody) {
  server_.serve(QStringLiteral("/a"), HttpDouble::Answer(200, "hello"));
  const HttpResult result = Get(server_.url(QStringLiteral("/a?x=1")));
  EXPECT_EQ(result.outcome, Outcome::Ok);
  EXPECT_EQ(result.status, 200);
  EXPECT_EQ(result.body, "hello");
  // The query is part of what the server saw, though the answer was set up for the path alone.
  // value(0) gives an empty text if no request came, where an index would be out of range.
  EXPECT_EQ(server_.requests().value(0), "/a?x=1");
}

TEST_F(HttpGetTest, StatusOutsideSuccessIsReportedWithoutBody) {
  server_.serve(QStringLiteral("/gone"), HttpDouble::Answer(404, "missing"));
  server_.serve(QStringLiteral("/err"), HttpDouble::Answer(503, "busy"));
  for (const auto& [path, status] : {std::pair{"/gone", 404}, std::pair{"/err", 503}}) {
    const HttpResult result = Get(server_.url(QString::fromLatin1(path)));
    EXPECT_EQ(result.outcome, Outcome::HttpStatus) << path;
    EXPECT_EQ(result.status, status) << path;
    // The server did send "missing" or "busy"; the helper keeps that text from the caller.
    EXPECT_TRUE(result.body.isEmpty()) << path;
  }
}

TEST_F(HttpGetTest, LateAnswerTimesOut) {
  auto late = HttpDouble::Answer(200, "late");
  late.delay = 2s;
  server_.serve(QStringLiteral("/late"), late);
  EXPECT_EQ(Get(server_.url(QStringLiteral("/late")), {200ms, 1024}).outcome, Outcome::TimedOut);
}

TEST_F(HttpGetTest, TrickleThatNeverPausesStillTimesOut) {
  auto trickled = HttpDouble::Answer(200, QByteArray(200, 'x'));
  // The pauses are far shorter than the limit of 300 ms. A limit that started again whenever data
  // arrived would not stop this download.
  trickled.trickle = 10ms;
  server_.serve(QStringLiteral("/drip"), trickled);
  EXPECT_EQ(Get(server_.url(QStringLiteral("/drip")), {300ms, 1024}).outcome, Outcome::TimedOut);
}

TEST_F(HttpGetTest, BodyOverTheCapIsRefusedDeclaredOrNot) {
  // With a declared length the size is known before the body arrives; without one it shows only as
  // the bytes come in. Both ways must meet the same cap.
  for (const bool declared : {true, false}) {
    SCOPED_TRACE(declared ? "declared" : "not declared");
    auto big = HttpDouble::Answer(200, QByteArray(1025, 'x'));
    big.declareLength = declared;
    server_.serve(QStringLiteral("/big"), big);
    EXPECT_EQ(Get(server_.url(QStringLiteral("/big")), {5s, 1024}).outcome, Outcome::TooLarge);
    // The cap itself is still allowed: 1024 bytes pass and 1025 do not.
    auto exact = HttpDouble::Answer(200, QByteArray(1024, 'x'));
    exact.declareLength = declared;
    server_.serve(QStringLiteral("/exact"), exact);
    const HttpResult result = Get(server_.url(QStringLiteral("/exact")), {5s, 1024});
    EXPECT_EQ(result.outcome, Outcome::Ok);
    EXPECT_EQ(result.body.size(), 1024);
  }
}

TEST_F(HttpGetTest, AddressesOtherThanHttpsAreRefusedBeforeAnyRequest) {
  const char* const refused[] = {
      "file:///etc/hostname", "qrc:/manifest.txt", "data:text/plain,manifest", "ftp://127.0.0.1/x",
      "http://192.0.2.1/x",  // plain http beyond loopback, even with the override
      "https:///no-host",
  };
  for (const char* address : refused) {
    EXPECT_EQ(Get(QUrl(QString::fromLatin1(address))).outcome, Outcome::Refused) << address;
  }
  // Refusal comes before the network, so the server has seen nothing.
  EXPECT_TRUE(server_.requests().isEmpty());
}

TEST_F(HttpGetTest, LoopbackHttpNeedsTheOverride) {
  server_.serve(QStringLiteral("/a"), HttpDouble::Answer(200, "hello"));
  // The empty values hide the fixture's override until the test ends. Both variables are emptied,
  // so that neither can allow plain http.
  const Testing::ScopedEnvironmentVariable noUpdateOverride(kUpdateHostVariable, "");
  const Testing::ScopedEnvironmentVariable noSignInOverride(kSignInServiceVariable, "");
  EXPECT_EQ(Get(server_.url(QStringLiteral("/a"))).outcome, Outcome::Refused);
  EXPECT_TRUE(server_.requests().isEmpty());
}

TEST_F(HttpGetTest, RedirectIsFollowedOnlyToPermittedAddresses) {
  server_.serve(QStringLiteral("/target"), HttpDouble::Answer(200, "moved here"));
  auto toTarget = HttpDouble::Answer(302, {});
  // extraHeaders is raw header text, so each line has to bring its own line end.
  toTarget.extraHeaders = "Location: " + server_.url(QStringLiteral("/target")).toEncoded() + "\r\n";
  server_.serve(QStringLiteral("/hop"), toTarget);
  auto toFile = HttpDouble::Answer(302, {});
  toFile.extraHeaders = "Location: file:///etc/hostname\r\n";
  server_.serve(QStringLiteral("/to-file"), toFile);
  // "localhost" reaches this same server, but only literal loopback
  // addresses are permitted for plain http.
  auto toNamedHost = HttpDouble::Answer(302, {});
  toNamedHost.extraHeaders = "Location: http://localhost:" + QByteArray::number(server_.base().port()) + "/target\r\n";
  server_.serve(QStringLiteral("/to-named-host"), toNamedHost);

  const HttpResult followed = Get(server_.url(QStringLiteral("/hop")));
  EXPECT_EQ(followed.outcome, Outcome::Ok);
  EXPECT_EQ(followed.body, "moved here");
  // Refused quietly: Qt has nothing to complain about on stderr.
  const MessageRecorder messages;
  // Qt itself stops at a redirect to a local file; either way no body.
  EXPECT_NE(Get(server_.url(QStringLiteral("/to-file"))).outcome, Outcome::Ok);
  // A forbidden redirect target ends as Failed. Refused is what a forbidden first address gives,
  // and here the first address was allowed.
  EXPECT_EQ(Get(server_.url(QStringLiteral("/to-named-host"))).outcome, Outcome::Failed);
  // "/target" appears once, from the permitted redirect. A second one would mean that the hop to
  // "localhost" had been followed.
  EXPECT_EQ(server_.requests(), (QList<QByteArray>{"/hop", "/target", "/to-file", "/to-named-host"}));
  EXPECT_EQ(messages.seen(), QStringList()) << messages.seen().join(u'\n').toStdString();
}

TEST_F(HttpGetTest, NothingListeningIsAFailure) {
  QUrl closed = server_.base();
  {
    // This second server is gone at the end of the block, which leaves an address where nothing
    // listens. It is still loopback, so the request is tried and fails instead of being refused.
    HttpDouble gone;
    closed = gone.url(QStringLiteral("/x"));
  }
  EXPECT_EQ(Get(closed).outcome, Outcome::Failed);
}

TEST_F(HttpGetTest, GoneContextDropsTheRequestAndItsCallback) {
  auto late = HttpDouble::Answer(200, "late");
  late.delay = 5s;
  server_.serve(QStringLiteral("/late"), late);
  bool called = false;
  auto context = std::make_unique<QObject>();
  // The limit of 10 seconds is longer than the delay of 5, so a timeout cannot be what ends this
  // request.
  HttpGet(server_.url(QStringLiteral("/late")), {10s, 1024}, context.get(), [&](HttpResult) { called = true; });
  // In flight: the server has the request and holds back its answer.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !server_.requests().isEmpty(); }, 10000));
  // Destroying the context is the only way this test cancels the request.
  context.reset();
  // Dropped: the connection is closed long before the answer is due.
  ASSERT_TRUE(QTest::qWaitFor([&] { return server_.abandoned() == 1; }, 4000));
  // processEvents alone may leave objects waiting for deleteLater, so they are deleted here by
  // force. A callback they might still make would then come before the check below.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace Quorvelle::App::Services
