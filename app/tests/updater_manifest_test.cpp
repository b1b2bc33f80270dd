// Reading the published manifest, and the update check against a local
// update host.

#include <gtest/gtest.h>

#include <QObject>
#include <QTest>
#include <chrono>
#include <optional>

#include "app/Services/Shared/ServiceEndpoints.h"
#include "app/Services/Update/UpdateManifest.h"
#include "app/Services/Update/Updater.h"
#include "app/tests/app_test_environment.h"
#include "app/tests/support/http_double.h"
#include "interop/NativeClient.h"

namespace Quorvelle::App::Services {

// Stands outside the unnamed namespace because UpdateInfo belongs to this one: argument-dependent
// lookup, which GoogleTest uses to find PrintTo, does not search an unnamed namespace nested in
// it.
void PrintTo(const UpdateInfo& info, std::ostream* os) {
  *os << "{" << info.Version.toStdString() << ", " << info.Url.toStdString() << ", " << info.Sha256.toStdString()
      << "}";
}

namespace {

using namespace std::chrono_literals;
using qv::test::HttpDouble;

// What the manifests in these tests must read as: plain slashes and a lower-case digest, although
// several of them are written with escaped slashes or as 00FF.
const UpdateInfo kPublished{QStringLiteral("0.4.0"), QStringLiteral("https://files.example/q/quorvelle"),
                            QStringLiteral("00ff")};

// One manifest text and its reading; nullopt means that the text is not accepted at all, not that
// some fields are missing.
struct ManifestCase {
  const char* name;
  const char* text;
  std::optional<UpdateInfo> expected;
};

void PrintTo(const ManifestCase& row, std::ostream* os) { *os << row.name; }

class ReadUpdateManifestTest : public ::testing::TestWithParam<ManifestCase> {};

TEST_P(ReadUpdateManifestTest, ReadsNameAndFirstRecord) {
  EXPECT_EQ(ReadUpdateManifest(QString::fromUtf8(GetParam().text)), GetParam().expected);
}

// Reading is all or nothing: a wrong or missing name, a missing key or an empty address gives
// nullopt. Only the part before the first "|" counts, so "version=9.9.9" in a second record
// neither overrides the first version nor makes up for a missing one. In the C++ text "\\/" stands
// for a backslash and a slash, which must be read as a plain slash.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadUpdateManifestTest,
    ::testing::Values(
        ManifestCase{"escaped_slashes",
                     "manifest version=0.4.0 client_url=https:\\/\\/files.example\\/q\\/quorvelle "
                     "client_sha256=00ff",
                     kPublished},
        ManifestCase{"raw_slashes_and_surrounding_white_space",
                     "\r\n  manifest version=0.4.0 client_url=https://files.example/q/quorvelle client_sha256=00ff\n",
                     kPublished},
        ManifestCase{"upper_case_digest_lowered",
                     "manifest version=0.4.0 client_url=https://files.example/q/quorvelle client_sha256=00FF",
                     kPublished},
        ManifestCase{"other_keys_and_records_ignored",
                     "manifest notes=x version=0.4.0 client_url=https://files.example/q/quorvelle client_sha256=00ff"
                     "|version=9.9.9",
                     kPublished},
        ManifestCase{"name_letter_case_differs",
                     "Manifest version=0.4.0 client_url=https://files.example/q/quorvelle client_sha256=00ff",
                     std::nullopt},
        ManifestCase{"no_name", "version=0.4.0 client_url=https://files.example/q/quorvelle client_sha256=00ff",
                     std::nullopt},
        ManifestCase{"digest_missing", "manifest version=0.4.0 client_url=https://files.example/q/quorvelle",
                     std::nullopt},
        ManifestCase{"url_empty", "manifest version=0.4.0 client_url= client_sha256=00ff", std::nullopt},
        ManifestCase{"version_only_in_second_record",
                     "manifest client_url=https://files.example/q/quorvelle client_sha256=00ff|version=0.4.0",
                     std::nullopt},
        ManifestCase{"empty_text", "", std::nullopt}),
    [](const auto& row) { return std::string(row.param.name); });

constexpr char kManifestPath[] = "/quorvelle/manifest.txt";
// Holds escaped slashes, an upper-case digest and a final newline, so a check equals kPublished
// only if it reads the text with all the reader's clean-ups.
const QByteArray kManifest =
    "manifest version=0.4.0 client_url=https:\\/\\/files.example\\/q\\/quorvelle client_sha256=00FF\n";

class UpdateCheckTest : public ::testing::Test {
 protected:
  // The default limits are 5 s and 65536 bytes, far more than the manifest needs; tests of the
  // limits pass their own.
  std::optional<UpdateInfo> Check(const QString& current, HttpLimits limits = {5s, 64 * 1024}) {
    // The outer optional says whether the callback has run, the inner one is its answer. Without
    // the outer one, "no update" would look the same as "no answer yet".
    std::optional<std::optional<UpdateInfo>> got;
    QObject context;
    Updater::CheckAsync(
        current, &context, [&](std::optional<UpdateInfo> info) { got = info; }, limits);
    EXPECT_TRUE(QTest::qWaitFor([&] { return got.has_value(); }, 20000));
    // After a timeout this also gives nullopt, but the expectation above has already failed the
    // test by then.
    return got.value_or(std::nullopt);
  }

  HttpDouble host_;
  // Needs the host's address, so the host must be declared first.
  Testing::ScopedEnvironmentVariable env_{kUpdateHostVariable, host_.base().toString().toUtf8()};
};

TEST_F(UpdateCheckTest, NewerBuildIsReported) {
  host_.serve(kManifestPath, HttpDouble::Answer(200, kManifest));
  EXPECT_EQ(Check(QStringLiteral("0.3.0")), kPublished);
  // Exactly one request, to the manifest's path: the check neither retries nor fetches the build
  // itself.
  ASSERT_EQ(host_.requests().size(), 1);
  EXPECT_EQ(host_.requests()[0], "/quorvelle/manifest.txt");
}

TEST_F(UpdateCheckTest, SameOrOlderBuildIsNone) {
  host_.serve(kManifestPath, HttpDouble::Answer(200, kManifest));
  EXPECT_EQ(Check(QStringLiteral("0.4.0")), std::nullopt);
  // Parts compare as numbers: 10 is greater than 4, so 0.10.0 is the newer build. Compared as
  // text, "0.10.0" would sort before "0.4.0" and an update would be reported.
  EXPECT_EQ(Check(QStringLiteral("0.10.0")), std::nullopt);
}

TEST_F(UpdateCheckTest, WrongNameOrMissingKeyIsNone) {
  host_.serve(kManifestPath, HttpDouble::Answer(200, "Manifest version=0.4.0 client_url=https://x/y client_sha256=00"));
  EXPECT_EQ(Check(QStringLiteral("0.3.0")), std::nullopt);
  // Serving the same path again replaces the earlier answer. The name is right this time and the
  // address is missing, so each check has one reason to fail.
  host_.serve(kManifestPath, HttpDouble::Answer(200, "manifest version=0.4.0 client_sha256=00"));
  EXPECT_EQ(Check(QStringLiteral("0.3.0")), std::nullopt);
}

TEST_F(UpdateCheckTest, ServerErrorIsNoneEvenWithAManifestBody) {
  // The body is a complete manifest with a newer version, so only the status can make the check
  // give none.
  host_.serve(kManifestPath, HttpDouble::Answer(500, kManifest));
  EXPECT_EQ(Check(QStringLiteral("0.3.0")), std::nullopt);
  host_.serve(kManifestPath, HttpDouble::Answer(404, kManifest));
  EXPECT_EQ(Check(QStringLiteral("0.3.0")), std::nullopt);
}

TEST_F(UpdateCheckTest, TrickledAnswerIsCutOffByTheWholeExchangeLimit) {
  // Bytes keep coming every 15 ms, so only a limit on the whole exchange
  // can end it; with room to finish, the same answer is read.
  auto trickled = HttpDouble::Answer(200, kManifest);
  trickled.trickle = 15ms;
  host_.serve(kManifestPath, trickled);
  // 300 ms allows about 20 intervals of 15 ms, too few for the whole manifest. The second check
  // differs only in its time limit of 15 s, which shows that the answer itself is readable.
  EXPECT_EQ(Check(QStringLiteral("0.3.0"), {300ms, 64 * 1024}), std::nullopt);
  EXPECT_EQ(Check(QStringLiteral("0.3.0"), {15s, 64 * 1024}), kPublished);
}

TEST_F(UpdateCheckTest, OversizeManifestIsNone) {
  // Trailing blanks are trimmed, so without the cap this would be read.
  const QByteArray padded = kManifest + QByteArray(2000, ' ');
  // The padded text is 91 + 2000 = 2091 bytes, above the cap of 1024 and below that of 4096.
  // Without a declared length the size is known only from the bytes received, so the cap must hold
  // in both cases.
  for (const bool declared : {true, false}) {
    SCOPED_TRACE(declared ? "length declared" : "length not declared");
    auto answer = HttpDouble::Answer(200, padded);
    answer.declareLength = declared;
    host_.serve(kManifestPath, answer);
    EXPECT_EQ(Check(QStringLiteral("0.3.0"), {5s, 1024}), std::nullopt);
    EXPECT_EQ(Check(QStringLiteral("0.3.0"), {5s, 4096}), kPublished);
  }
}

// Uses the overload without a version argument. Publishing the native version itself must not
// count as newer, while 999.0.0 must; together they show which version is compared.
TEST_F(UpdateCheckTest, ComparesWithTheNativeVersionByDefault) {
  const QString native = Interop::NativeClient::Version();
  for (const auto& [published, newer] : {std::pair{native, false}, std::pair{QStringLiteral("999.0.0"), true}}) {
    // "u" and "ab" are merely non-empty values that let the manifest be read; the outcome rests on
    // the version alone.
    host_.serve(kManifestPath,
                HttpDouble::Answer(200, "manifest version=" + published.toUtf8() + " client_url=u client_sha256=ab"));
    std::optional<std::optional<UpdateInfo>> got;
    QObject context;
    Updater::CheckAsync(&context, [&](std::optional<UpdateInfo> info) { got = info; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return got.has_value(); }, 20000));
    // Looks at the inner optional: the callback has run by now, and the question is whether it
    // brought an update.
    EXPECT_EQ(got->has_value(), newer) << published.toStdString();
  }
}

TEST(UpdateCheckWithoutHostTest, NoConfiguredHostIsNone) {
  const Testing::ScopedEnvironmentVariable none(kUpdateHostVariable, "");
  std::optional<std::optional<UpdateInfo>> got;
  QObject context;
  // Against 0.0.0 almost any published version would be newer, so getting none comes from the
  // missing host and not from the comparison.
  Updater::CheckAsync(QStringLiteral("0.0.0"), &context, [&](std::optional<UpdateInfo> info) { got = info; });
  // The callback has to run even when there is no host to ask; a caller waiting for the answer
  // would otherwise wait for ever.
  ASSERT_TRUE(QTest::qWaitFor([&] { return got.has_value(); }, 5000));
  EXPECT_EQ(*got, std::nullopt);
}

}  // namespace
}  // namespace Quorvelle::App::Services
