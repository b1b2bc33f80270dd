// Which configured service origins are taken, and the addresses made from
// them.

#include <gtest/gtest.h>

#include <QUrl>
#include <optional>

#include "app/Services/Shared/ServiceEndpoints.h"
#include "app/tests/app_test_environment.h"

namespace Quorvelle::App::Services {
namespace {

// Each row writes one text into both the sign-in and the update variable and expects both readers
// to give the same answer, so the two services share one rule. The rows run through a single
// parameterized test that compares optional addresses, where a null expected text stands for no
// address at all. The separate test at the end takes the next step and joins a path with a query
// to an origin.
struct OriginCase {
  const char* name;
  const char* configured;
  const char* expected;  // nullptr: none
};

// GoogleTest finds this through the row's namespace and prints the name on a failure instead of
// the struct's bytes.
void PrintTo(const OriginCase& row, std::ostream* os) { *os << row.name; }

class ConfiguredOriginTest : public ::testing::TestWithParam<OriginCase> {};

TEST_P(ConfiguredOriginTest, TakesOnlyAnHttpsOriginOrLoopbackHttp) {
  // Both guards stay in scope until the test body ends, so the variables still hold the row's text
  // when the two readers run below.
  const Testing::ScopedEnvironmentVariable signIn(kSignInServiceVariable, GetParam().configured);
  const Testing::ScopedEnvironmentVariable update(kUpdateHostVariable, GetParam().configured);
  // A refused row must give nullopt and not an empty QUrl, since an optional holding an empty
  // address would compare unequal to none.
  const std::optional<QUrl> expected =
      GetParam().expected ? std::optional(QUrl(QString::fromLatin1(GetParam().expected))) : std::nullopt;
  EXPECT_EQ(SignInServiceBase(), expected);
  EXPECT_EQ(UpdateHostBase(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConfiguredOriginTest,
    ::testing::Values(OriginCase{"https_origin", "https://signin.example", "https://signin.example"},
                      OriginCase{"trailing_slash_dropped", "https://signin.example/", "https://signin.example"},
                      OriginCase{"port_kept", "https://signin.example:8443", "https://signin.example:8443"},
                      OriginCase{"path_refused", "https://signin.example/sub", nullptr},
                      OriginCase{"user_refused", "https://me@signin.example", nullptr},
                      OriginCase{"query_refused", "https://signin.example?x=1", nullptr},
                      OriginCase{"fragment_refused", "https://signin.example#top", nullptr},
                      OriginCase{"plain_http_refused", "http://signin.example", nullptr},
                      OriginCase{"loopback_http_under_override", "http://127.0.0.1:8080", "http://127.0.0.1:8080"},
                      OriginCase{"loopback_ipv6_under_override", "http://[::1]:8080", "http://[::1]:8080"},
                      OriginCase{"named_loopback_refused", "http://localhost:8080", nullptr},
                      OriginCase{"file_refused", "file:///srv/quorvelle", nullptr},
                      OriginCase{"not_an_address", "signin example", nullptr},
                      OriginCase{"nothing_configured", "", nullptr}),
    [](const auto& row) { return std::string(row.param.name); });

// The second argument carries path and query together. The question mark has to stay a separator:
// encoded into the path it would give a different address. The port 8443 of the origin must
// survive beside the 40123 in the query.
TEST(ServiceUrlTest, AppendsPathAndQueryToTheOrigin) {
  EXPECT_EQ(ServiceUrl(QUrl(QStringLiteral("https://signin.example:8443")), QStringLiteral("/login.php?port=40123")),
            QUrl(QStringLiteral("https://signin.example:8443/login.php?port=40123")));
}

}  // namespace
}  // namespace Quorvelle::App::Services
