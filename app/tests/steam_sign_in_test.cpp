// Sign-in end to end: the browser is a fake that calls the loopback listener
// back; the session lands in "steam.json" under a temporary home.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTest>
#include <QUrlQuery>
#include <chrono>
#include <memory>
#include <optional>

#include "app/Services/Shared/ServiceEndpoints.h"
#include "app/Services/SignIn/SteamAuth.h"
#include "app/tests/app_test_environment.h"
#include "app/tests/support/fake_browser.h"
#include "app/tests/support/steam_session_printer.h"

namespace Quorvelle::App::Services {
namespace {

using namespace std::chrono_literals;
using qv::test::FakeBrowser;

// Builds a ticket as the payload in URL-safe Base64 without padding, a dot and a second part that
// is the same for each ticket. The alphabet has no plus, slash or equals sign, so a ticket can
// stand in a query without escapes.
QByteArray SignedTicket(const QByteArray& command) {
  return command.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals) + ".c2lnbmF0dXJl";
}

// The blank after the query is what ends a token placed last in it.
QByteArray Get(const QByteArray& query) { return "GET /cb?" + query + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"; }

// The session below is built from this ticket. Constants of one source file are initialized from
// top to bottom, so the ticket has to stay above it.
const QByteArray kTicket = SignedTicket("ticket steamid=76561198000000001 name=Zoe avatar=av1");
const SteamSession kZoeSession{QString::fromLatin1(kTicket), QStringLiteral("76561198000000001"), QStringLiteral("Zoe"),
                               QStringLiteral("av1")};
const QByteArray kFailurePage = "<h2>Sign-in failed.</h2>";

class SignInTest : public ::testing::Test {
 protected:
  // Starts an attempt and gives the port the browser was sent to.
  quint16 Start(SignInOptions options = {}) {
    // A test that passes its own openBrowser keeps it. Otherwise the address is recorded and the
    // browser counts as started.
    if (!options.openBrowser) {
      options.openBrowser = [this](const QUrl& url) {
        opened_ = url;
        return true;
      };
    }
    // The completion stores the result before it sets the flag, and the tests read the result
    // after waiting for the flag.
    SteamAuth::SignInAsync(
        cancel_, &context_,
        [this](std::optional<SteamSession> session) {
          result_ = std::move(session);
          finished_ = true;
        },
        options);
    // The address has been recorded by the time SignInAsync returns, so the port can be read at
    // once. If the recording browser was not called, the address is empty and the port comes out
    // as 0.
    return QUrlQuery(opened_).queryItemValue(QStringLiteral("port")).toUShort();
  }

  // Runs the event loop, which carries the listener and the completion, for up to 15 seconds. If
  // the attempt has already ended it returns at once.
  bool WaitFinished() {
    return QTest::qWaitFor([this] { return finished_; }, 15000);
  }

  QString SessionFile() const { return env_.ConfigRoot() + QStringLiteral("/steam.json"); }

  Testing::AppTestEnvironment env_;
  // Only the page address is made from it; the fake browser goes straight to
  // the listener.
  Testing::ScopedEnvironmentVariable service_{kSignInServiceVariable, "https://signin.example"};
  Cancellation cancel_;
  QObject context_;
  QUrl opened_;
  // Kept apart from the result, because an attempt that ends without a session also leaves the
  // result empty.
  bool finished_ = false;
  std::optional<SteamSession> result_;
};

// An empty session stands for a failed sign-in, and the same field decides whether "steam.json"
// must exist afterwards.
struct CallbackCase {
  const char* name;
  QByteArray request;
  std::optional<SteamSession> session;
  QByteArray page;  // a part of the page the browser must show
};

void PrintTo(const CallbackCase& row, std::ostream* os) { *os << row.name; }

// The token of the resulting session is the ticket exactly as sent; the other fields come from its
// payload.
SteamSession Session(const QByteArray& ticket, const char* steamId, const char* name, const char* avatar) {
  return {QString::fromLatin1(ticket), QString::fromUtf8(steamId), QString::fromUtf8(name), QString::fromUtf8(avatar)};
}

// The name holds markup signs and a letter beyond ASCII, so the page has to show it escaped while
// the session keeps it as it is. The avatar is given but empty.
const QByteArray kEscapedNameTicket = SignedTicket("ticket steamid=7 name=a<b>&c\xC3\xAB avatar=");
const QByteArray kNamelessTicket = SignedTicket("ticket steamid=8 avatar=x");

class SignInCallbackTest : public SignInTest, public ::testing::WithParamInterface<CallbackCase> {};

TEST_P(SignInCallbackTest, AnswersTheBrowserAndCompletes) {
  SignInOptions options;
  // Half a second is enough for a local request and keeps the case whose request never ends from
  // waiting for the default limit.
  options.listener.requestTime = 500ms;
  const quint16 port = Start(options);
  ASSERT_NE(port, 0);
  EXPECT_EQ(opened_, QUrl(QStringLiteral("https://signin.example/login.php?port=%1").arg(port)));
  FakeBrowser browser(port);
  browser.send(GetParam().request);
  ASSERT_TRUE(WaitFinished());
  // Waiting for the close makes sure that the whole page has arrived before its text is examined.
  EXPECT_TRUE(browser.waitClosed());

  EXPECT_EQ(result_, GetParam().session);
  EXPECT_TRUE(browser.received().startsWith("HTTP/1.1 200 OK\r\n"));
  EXPECT_TRUE(browser.received().contains(GetParam().page)) << browser.received().left(1000).toStdString();
  // A failed sign-in must not leave a file behind.
  EXPECT_EQ(QFile::exists(SessionFile()), GetParam().session.has_value());
}

// A token ended by a blank, ended by an ampersand or with its dot escaped gives the same session.
// A payload without a name still signs in and greets an empty name. A ticket fails without its
// dot, with a command whose name differs in case, or with a payload of five characters, since
// Base64 text cannot be one character longer than a multiple of four.
INSTANTIATE_TEST_SUITE_P(
    Cases, SignInCallbackTest,
    ::testing::Values(CallbackCase{"token_then_blank", Get("token=" + kTicket), kZoeSession,
                                   "<h2>Signed in as Zoe.</h2>"},
                      CallbackCase{"token_then_ampersand", Get("token=" + kTicket + "&state=1"), kZoeSession,
                                   "<h2>Signed in as Zoe.</h2>"},
                      CallbackCase{"percent_encoded_dot", Get("token=" + QByteArray(kTicket).replace('.', "%2E")),
                                   kZoeSession, "<h2>Signed in as Zoe.</h2>"},
                      CallbackCase{"name_needing_escapes", Get("token=" + kEscapedNameTicket),
                                   Session(kEscapedNameTicket, "7", "a<b>&c\xC3\xAB", ""),
                                   "<h2>Signed in as a&lt;b&gt;&amp;c&#235;.</h2>"},
                      CallbackCase{"payload_without_name", Get("token=" + kNamelessTicket),
                                   Session(kNamelessTicket, "8", "", "x"), "<h2>Signed in as .</h2>"},
                      CallbackCase{"no_token", Get("state=1"), std::nullopt, kFailurePage},
                      // Nothing ends it: the request is what arrived by the time limit.
                      CallbackCase{"token_at_the_very_end", "GET /cb?token=" + kTicket, std::nullopt, kFailurePage},
                      CallbackCase{"ticket_without_dot", Get("token=" + kTicket.left(kTicket.indexOf('.'))),
                                   std::nullopt, kFailurePage},
                      CallbackCase{"payload_of_five_characters", Get("token=dGlja.c2ln"), std::nullopt, kFailurePage},
                      CallbackCase{"command_not_named_ticket", Get("token=" + SignedTicket("Ticket steamid=1 name=x")),
                                   std::nullopt, kFailurePage}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(SignInTest, SavedSessionLoadsAtTheNextStart) {
  FakeBrowser browser(Start());
  browser.send(Get("token=" + kTicket));
  ASSERT_TRUE(WaitFinished());
  // Load() takes no part of the finished attempt as an argument; it has to find the session that
  // the attempt saved.
  EXPECT_EQ(SteamAuth::Load(), kZoeSession);
}

// Signing in does not require an ID, but loading does. The attempt therefore succeeds and writes
// the file, yet the next start finds no session in it.
TEST_F(SignInTest, SessionWithoutSteamIdIsSavedButNotLoaded) {
  const QByteArray ticket = SignedTicket("ticket name=Zoe");
  FakeBrowser browser(Start());
  browser.send(Get("token=" + ticket));
  ASSERT_TRUE(WaitFinished());
  EXPECT_EQ(result_, Session(ticket, "", "Zoe", ""));
  EXPECT_TRUE(QFile::exists(SessionFile()));
  EXPECT_EQ(SteamAuth::Load(), std::nullopt);
}

// A listener serves one attempt: once the request has been handled, the port no longer takes
// connections.
TEST_F(SignInTest, SecondConnectionIsRefusedAfterTheRequest) {
  const quint16 port = Start();
  FakeBrowser browser(port);
  browser.send(Get("token=" + kTicket));
  ASSERT_TRUE(WaitFinished());
  EXPECT_FALSE(FakeBrowser(port).connected());
}

TEST_F(SignInTest, RequestSplitOverTwoWrites) {
  FakeBrowser browser(Start());
  const QByteArray request = Get("token=" + kTicket);
  // "GET /cb?token=" is 14 characters long, so the cut falls six characters into the ticket. The
  // first part must not be taken for a finished request with a short token.
  browser.send(request.left(20));
  ASSERT_TRUE(browser.waitTaken());
  EXPECT_FALSE(finished_);
  browser.send(request.mid(20));
  ASSERT_TRUE(WaitFinished());
  EXPECT_EQ(result_, kZoeSession);
}

TEST_F(SignInTest, IdleSpeculativeConnectionBeforeTheRealOne) {
  const quint16 port = Start();
  FakeBrowser speculative(port);
  // Makes sure that the idle connection is the first one the listener holds when the real one
  // arrives.
  ASSERT_TRUE(speculative.waitAccepted());
  FakeBrowser browser(port);
  browser.send(Get("token=" + kTicket));
  ASSERT_TRUE(WaitFinished());
  EXPECT_EQ(result_, kZoeSession);
  EXPECT_TRUE(browser.waitClosed());
  EXPECT_TRUE(browser.received().contains("Signed in as Zoe."));
}

TEST_F(SignInTest, FailedSaveShowsTheFailurePage) {
  // A regular file where the settings folder belongs: the save cannot happen.
  ASSERT_TRUE(QDir().mkpath(env_.Path("config")));
  ASSERT_TRUE(Testing::WriteAll(env_.ConfigRoot(), "not a folder"));

  FakeBrowser browser(Start());
  browser.send(Get("token=" + kTicket));
  ASSERT_TRUE(WaitFinished());
  // The ticket itself is good, so this failure comes from saving alone. The page is chosen after
  // the save, and the browser is not told of a success that the next start could not find.
  EXPECT_EQ(result_, std::nullopt);
  EXPECT_TRUE(browser.waitClosed());
  EXPECT_TRUE(browser.received().contains(kFailurePage));
  EXPECT_FALSE(browser.received().contains("Signed in"));
}

TEST_F(SignInTest, CancellationClosesThePortWithoutAnAnswer) {
  const quint16 port = Start();
  FakeBrowser waiting(port);
  ASSERT_TRUE(waiting.waitAccepted());
  // The cancellation comes while a connection is open but has sent nothing. The completion still
  // runs, without a session, and the browser sees a close with no bytes before it.
  cancel_.Cancel();
  ASSERT_TRUE(WaitFinished());
  EXPECT_EQ(result_, std::nullopt);
  EXPECT_TRUE(waiting.waitClosed());
  EXPECT_TRUE(waiting.received().isEmpty());
  EXPECT_FALSE(FakeBrowser(port).connected());
}

// Even an attempt that is cancelled beforehand calls its completion, so a caller can wait for it
// without a special case.
TEST_F(SignInTest, CancelledBeforeStartEndsAtOnce) {
  cancel_.Cancel();
  Start();
  ASSERT_TRUE(WaitFinished());
  EXPECT_EQ(result_, std::nullopt);
}

// A page many times larger than the buffers of a stalled browser's
// connection (each quote of the name is six bytes of it), for a browser that
// does not read: the reply is still being written when the attempt ends,
// after the session was saved. The name keeps "steam.json" within its cap.
class StuckReplyTest : public SignInTest {
 protected:
  void SendTicketAndStopReading(std::chrono::milliseconds replyTime) {
    SignInOptions options;
    // The name's 65536 quotes make a ticket of more than 87000 characters, far beyond the default
    // cap of 16384 bytes, at which the request would be cut.
    options.listener.maxRequestBytes = 256 * 1024;
    // Leaves ample time for the large request, so that it is not taken before it has arrived
    // whole.
    options.listener.requestTime = 60s;
    options.listener.replyTime = replyTime;
    browser_ = std::make_unique<FakeBrowser>(Start(options), FakeBrowser::Reading::Stalled);
    browser_->send(Get("token=" + SignedTicket("ticket steamid=9 name=" + QByteArray(64 * 1024, '"'))));
    // The file's appearance marks the moment after the save with the reply still to be written. An
    // attempt that ends early also stops the wait, so a failure shows up without the full timeout.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(SessionFile()) || finished_; }, 15000));
  }

  void ExpectSavedSession() {
    // Has to hold before the session is read on the next line.
    ASSERT_TRUE(result_.has_value());
    EXPECT_EQ(result_->SteamId, QStringLiteral("9"));
    EXPECT_TRUE(QFile::exists(SessionFile()));
  }

  std::unique_ptr<FakeBrowser> browser_;
};

// The reply may take 60 seconds and WaitFinished waits 15, so the end can only come from the
// cancellation. The check that nothing has finished yet shows that the reply was still pending.
// The result is the saved session, unlike a cancellation before the request, which gives none.
TEST_F(StuckReplyTest, CancellationAfterTheSaveKeepsTheSession) {
  SendTicketAndStopReading(60s);
  EXPECT_FALSE(finished_);
  cancel_.Cancel();
  ASSERT_TRUE(WaitFinished());
  ExpectSavedSession();
}

TEST_F(StuckReplyTest, ReplyThatIsNeverTakenKeepsTheSession) {
  // Here the reply's own limit ends the attempt. It may run out before the helper returns, so the
  // test does not check that the attempt is still open.
  SendTicketAndStopReading(300ms);
  ASSERT_TRUE(WaitFinished());
  ExpectSavedSession();
}

TEST_F(SignInTest, NoServiceConfiguredEndsWithoutOpeningTheBrowser) {
  // Replaces the fixture's service address for the length of this test. The completion must still
  // come, and the address recorded by the default browser must stay empty.
  const Testing::ScopedEnvironmentVariable none(kSignInServiceVariable, "");
  Start();
  ASSERT_TRUE(WaitFinished());
  EXPECT_EQ(result_, std::nullopt);
  EXPECT_TRUE(opened_.isEmpty());
}

TEST_F(SignInTest, BrowserThatCannotStartEndsTheAttemptAndClosesThePort) {
  quint16 port = 0;
  SignInOptions options;
  options.openBrowser = [&](const QUrl& url) {
    // The port is noted here because this function replaces the recording one: the fixture's
    // address stays empty and Start() would return 0.
    port = QUrlQuery(url).queryItemValue(QStringLiteral("port")).toUShort();
    return false;
  };
  Start(options);
  ASSERT_TRUE(WaitFinished());
  EXPECT_EQ(result_, std::nullopt);
  ASSERT_NE(port, 0);
  // A refused connection shows that the port was released even though no browser ever reached it.
  EXPECT_FALSE(FakeBrowser(port).connected());
}

}  // namespace
}  // namespace Quorvelle::App::Services
