// The start-up profile check against a local double of the sign-in service.

#include <gtest/gtest.h>

#include <QFile>
#include <QObject>
#include <QTest>
#include <chrono>
#include <optional>

#include "app/Services/Shared/ServiceEndpoints.h"
#include "app/Services/SignIn/SteamAuth.h"
#include "app/tests/app_test_environment.h"
#include "app/tests/support/http_double.h"
#include "app/tests/support/steam_session_printer.h"

namespace Quorvelle::App::Services {
namespace {

using namespace std::chrono_literals;
using qv::test::HttpDouble;

// Checks when a saved Steam session survives the profile check and when it is dropped. The fixture
// saves this session to disk, points the service variable at an HttpDouble, and Validate runs the
// event loop until ValidateAsync calls back. Tests then compare the result, the session file and
// the requests the double recorded. A readable answer with a different name or avatar drops the
// session; errors, late or oversize answers and unusable documents keep it.
const SteamSession kSavedSession{QStringLiteral("dGlja2V0.sig"), QStringLiteral("76561198000000001"),
                                 QStringLiteral("Zoe"), QStringLiteral("av1")};

class ValidateTest : public ::testing::Test {
 protected:
  // A file must exist beforehand, or its absence after a check would prove nothing. A failed
  // assertion here skips the test body.
  void SetUp() override { ASSERT_TRUE(SteamAuth::Save(kSavedSession)); }

  // The limits are the time allowed and the largest body in bytes. The 15 second wait is well
  // beyond the default 5 seconds, so it runs out only if the callback fails to arrive in time.
  ProfileValidation Validate(const SteamSession& session = kSavedSession, HttpLimits limits = {5s, 1024}) {
    std::optional<ProfileValidation> got;
    QObject context;
    SteamAuth::ValidateAsync(
        session, &context, [&](ProfileValidation v) { got = std::move(v); }, limits);
    EXPECT_TRUE(QTest::qWaitFor([&] { return got.has_value(); }, 15000));
    // After a failed wait this returns a default result, so the caller can go on without reading
    // an empty optional.
    return got.value_or(ProfileValidation{});
  }

  bool SessionFileExists() const { return QFile::exists(env_.ConfigRoot() + QStringLiteral("/steam.json")); }

  Testing::AppTestEnvironment env_;
  HttpDouble service_;
  // Must stay below service_: members are initialised in declaration order, and the address
  // contains the port that the double has already been given.
  Testing::ScopedEnvironmentVariable serviceAddress_{kSignInServiceVariable, service_.base().toString().toUtf8()};
};

struct AnswerCase {
  const char* name;
  int status;
  QByteArray body;
  bool changed;
};

void PrintTo(const AnswerCase& row, std::ostream* os) { *os << row.name; }

// WithParamInterface adds the parameter to the existing fixture; TestWithParam would bring in a
// second ::testing::Test base.
class ValidateAnswerTest : public ValidateTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(ValidateAnswerTest, KeepsOrDropsTheSession) {
  // The route must be set before Validate, since the double answers 404 for an unknown path and
  // that would keep the session.
  service_.serve(QStringLiteral("/profile.php"), HttpDouble::Answer(GetParam().status, GetParam().body));
  const ProfileValidation result = Validate();
  EXPECT_EQ(result.ProfileChanged, GetParam().changed);
  EXPECT_EQ(result.Session, GetParam().changed ? std::nullopt : std::optional(kSavedSession));
  EXPECT_EQ(SessionFileExists(), !GetParam().changed);
  // Exactly one request must arrive, so a row that keeps the session cannot pass because the
  // service was never asked.
  EXPECT_EQ(service_.requests(), QList<QByteArray>{"/profile.php?steamid=76561198000000001"});
}

// The name decides whether an answer counts: with it empty, null, not a string or in other case,
// the new "av9" is ignored. With a usable name, a missing avatar is compared as empty, which
// differs from "av1" and drops the session. The 404 and 500 bodies would do so too under status
// 200.
INSTANTIATE_TEST_SUITE_P(
    Cases, ValidateAnswerTest,
    ::testing::Values(
        AnswerCase{"same_name_and_avatar", 200, R"({"name":"Zoe","avatar":"av1"})", false},
        AnswerCase{"other_keys_skipped", 200, R"({"id":[1,{"a":null}],"name":"Zoe","avatar":"av1"})", false},
        AnswerCase{"changed_avatar", 200, R"({"name":"Zoe","avatar":"av2"})", true},
        AnswerCase{"changed_name", 200, R"({"name":"Zoë","avatar":"av1"})", true},
        AnswerCase{"avatar_missing_counts_as_empty", 200, R"({"name":"Zoe"})", true},
        AnswerCase{"later_duplicate_key_wins", 200, R"({"name":"Other","name":"Zoe","avatar":"av1"})", false},
        AnswerCase{"empty_name", 200, R"({"name":"","avatar":"av9"})", false},
        AnswerCase{"name_key_in_other_case", 200, R"({"Name":"Other","avatar":"av9"})", false},
        AnswerCase{"null_document", 200, "null", false},
        AnswerCase{"null_name", 200, R"({"name":null,"avatar":"av9"})", false},
        AnswerCase{"name_not_a_string", 200, R"({"name":7,"avatar":"av9"})", false},
        AnswerCase{"array_document", 200, R"([{"name":"Other"}])", false},
        AnswerCase{"not_json", 200, "<html>Other</html>", false},
        AnswerCase{"trailing_comma", 200, R"({"name":"Other","avatar":"av9",})", false},
        AnswerCase{"not_found", 404, R"({"name":"Other","avatar":"av9"})", false},
        AnswerCase{"server_error", 500, R"({"name":"Other","avatar":"av9"})", false}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(ValidateTest, SlowAnswerKeepsTheSession) {
  auto late = HttpDouble::Answer(200, R"({"name":"Other","avatar":"av9"})");
  // The answer is held back for 1 s against a limit of 200 ms, and it would change the profile if
  // it were waited for.
  late.delay = 1s;
  service_.serve(QStringLiteral("/profile.php"), late);
  const ProfileValidation result = Validate(kSavedSession, {200ms, 1024});
  EXPECT_FALSE(result.ProfileChanged);
  EXPECT_EQ(result.Session, kSavedSession);
  EXPECT_TRUE(SessionFileExists());
}

TEST_F(ValidateTest, OversizeAnswerKeepsTheSession) {
  // Valid JSON after the padding, so only the cap can refuse it.
  service_.serve(QStringLiteral("/profile.php"),
                 HttpDouble::Answer(200, R"({"name":"Other","avatar":"av9"})" + QByteArray(2000, ' ')));
  // The body is 31 bytes of JSON and 2000 spaces, 2031 in total: over 1024 but under 4096.
  EXPECT_FALSE(Validate(kSavedSession, {5s, 1024}).ProfileChanged);
  EXPECT_TRUE(SessionFileExists());
  // The same answer is accepted under the larger cap, which shows that size alone refused it
  // before. This comes last because accepting it drops the saved file.
  EXPECT_TRUE(Validate(kSavedSession, {5s, 4096}).ProfileChanged);
}

TEST_F(ValidateTest, SteamIdIsPercentEncodedAsAQueryValue) {
  service_.serve(QStringLiteral("/profile.php"), HttpDouble::Answer(200, R"({"name":"Zoe","avatar":"av1"})"));
  SteamSession odd = kSavedSession;
  // Left as they are, the space would end the target in the request line and the ampersand would
  // start a second parameter. The last character becomes its two UTF-8 bytes, %C3%A9.
  odd.SteamId = QString::fromUtf16(u"7656 1&x=/\u00E9");
  Validate(odd);
  EXPECT_EQ(service_.requests(), QList<QByteArray>{"/profile.php?steamid=7656%201%26x%3D%2F%C3%A9"});
}

TEST_F(ValidateTest, NoServiceConfiguredKeepsTheSession) {
  // Takes the place of the fixture's address during this test. The double goes on listening, so
  // its empty request list shows that it was not contacted.
  const Testing::ScopedEnvironmentVariable none(kSignInServiceVariable, "");
  const ProfileValidation result = Validate();
  EXPECT_FALSE(result.ProfileChanged);
  EXPECT_EQ(result.Session, kSavedSession);
  EXPECT_TRUE(service_.requests().isEmpty());
}

}  // namespace
}  // namespace Quorvelle::App::Services
