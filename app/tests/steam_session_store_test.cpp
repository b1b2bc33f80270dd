// "steam.json": the compact file with the token protected, its exact-case
// reader, and the rules for what loads as a session.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "app/Services/SignIn/SteamSessionStore.h"
#include "app/tests/app_test_environment.h"
#include "app/tests/support/steam_session_printer.h"

namespace Quorvelle::App::Services {
namespace {

using Testing::AppTestEnvironment;
using Testing::ModeOf;
using Testing::ReadAll;
using Testing::WriteAll;

// The name ends in a letter outside ASCII so that the save test can see how it is escaped. No
// field contains a blank, which the check for a compact file relies on.
SteamSession Session() {
  return SteamSession{QStringLiteral("eyJ0aWNrZXQ.signature"), QStringLiteral("76561198000000000"),
                      QString::fromUtf8("Zo\xC3\xAB"), QStringLiteral("https://cdn.example/a.png")};
}

class SteamSessionStoreTest : public testing::Test {
 protected:
  QString FilePath() { return env_.ConfigRoot() + QStringLiteral("/steam.json"); }
  // The store must be able to name its own path before the bytes are written to the fixture's
  // path. Inside this class the plain FilePath() is the fixture's, which returns a string and not
  // an optional.
  void WriteFile(const QByteArray& bytes) {
    ASSERT_TRUE(SteamSessionStore::FilePath().has_value());
    ASSERT_TRUE(WriteAll(FilePath(), bytes));
  }

  AppTestEnvironment env_;
};

TEST_F(SteamSessionStoreTest, SavesCompactWithTheTokenProtectedAndLoadsItBack) {
  ASSERT_TRUE(SteamSessionStore::Save(Session()));
  const QByteArray file = ReadAll(FilePath());
  // The protected token differs from its clear text, so the file is checked from both ends around
  // it: the marker "qvp1:" at the front and the remaining keys, in their fixed order, at the back.
  EXPECT_TRUE(file.startsWith(R"({"Token":"qvp1:)")) << file.constData();
  EXPECT_TRUE(
      file.endsWith(R"(","SteamId":"76561198000000000","Name":"Zo\u00EB","Avatar":"https://cdn.example/a.png"})"))
      << file.constData();
  // The first half of the clear token is enough to show that it was not written as it stands.
  EXPECT_FALSE(file.contains("eyJ0aWNrZXQ"));
  EXPECT_FALSE(file.contains(' '));
  // Readable and writable by the owner alone, unlike the sound files, which are 0644.
  EXPECT_EQ(ModeOf(FilePath()), 0600);
  EXPECT_EQ(SteamSessionStore::Load(), Session());
}

// A token without the "qvp1:" marker is taken as clear text. Empty Name and Avatar values do not
// stop a session from loading.
TEST_F(SteamSessionStoreTest, AClearTokenFromAnOlderFileIsRead) {
  WriteFile(R"({"Token":"plain.ticket","SteamId":"7","Name":"","Avatar":""})");
  const auto loaded = SteamSessionStore::Load();
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(loaded->Token, "plain.ticket");
}

struct LoadCase {
  const char* label;
  QByteArray file;
  bool loads;
};

void PrintTo(const LoadCase& row, std::ostream* os) { *os << row.label; }

// The fixture already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second testing::Test base.
class SteamSessionLoadTest : public SteamSessionStoreTest, public testing::WithParamInterface<LoadCase> {};

// To load, a file needs a Token that can be opened and a SteamId, both non-empty text under
// exactly these key names. Name and Avatar may be absent, unknown keys are skipped with their
// nested values, and a leading byte order mark is accepted. A number in place of text rejects the
// file.
TEST_P(SteamSessionLoadTest, LoadsOnlyACompleteSession) {
  WriteFile(GetParam().file);
  EXPECT_EQ(SteamSessionStore::Load().has_value(), GetParam().loads);
  // Loading must not change the file, even when it is rejected.
  EXPECT_EQ(ReadAll(FilePath()), GetParam().file);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Files, SteamSessionLoadTest, testing::Values(
    LoadCase{"complete", R"({"Token":"t.x","SteamId":"1"})", true},
    LoadCase{"extra_key_skipped", R"({"Token":"t.x","Extra":{"a":[1]},"SteamId":"1"})", true},
    LoadCase{"indented_and_with_a_mark", "\xEF\xBB\xBF{\n  \"Token\": \"t.x\",\n  \"SteamId\": \"1\"\n}", true},
    LoadCase{"key_in_another_case", R"({"token":"t.x","SteamId":"1"})", false},
    LoadCase{"empty_steam_id", R"({"Token":"t.x","SteamId":""})", false},
    LoadCase{"missing_token", R"({"SteamId":"1"})", false},
    LoadCase{"null_text_keeps_empty", R"({"Token":"t.x","SteamId":null})", false},
    LoadCase{"number_for_a_text", R"({"Token":"t.x","SteamId":1})", false},
    LoadCase{"null_document", "null", false},
    LoadCase{"not_json", "{\"Token\":", false},
    LoadCase{"token_that_does_not_open", R"({"Token":"qvp1:AAAA","SteamId":"1"})", false}),
    [](const testing::TestParamInfo<LoadCase>& row) { return std::string(row.param.label); });
// clang-format on

TEST_F(SteamSessionStoreTest, AnUnusableKeyFailsTheSaveAndKeepsTheOldFile) {
  ASSERT_TRUE(SteamSessionStore::Save(Session()));
  const QByteArray before = ReadAll(FilePath());
  // Forty bytes do not make a usable key; the 32 bytes written in the next test do. The save has
  // to fail here, not fall back to a clear token, and it reports the failure both through the
  // error text and as one notice.
  ASSERT_TRUE(WriteAll(env_.KeyFile(), QByteArray(40, 'k')));
  QString error;
  EXPECT_FALSE(
      SteamSessionStore::Save(SteamSession{QStringLiteral("new.ticket"), QStringLiteral("2"), {}, {}}, &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(ReadAll(FilePath()), before);
  EXPECT_EQ(Notices::TakeAll().size(), 1);
}

TEST_F(SteamSessionStoreTest, ATokenThatDoesNotOpenIsKeptFromAnEmptyOneButNotFromASignInOrSignOut) {
  ASSERT_TRUE(SteamSessionStore::Save(Session()));
  // Split at the quotes, the file begins with "{", "Token", ":" and then the token itself, hence
  // index 3. With fewer pieces value() returns an empty array, which the next check catches.
  const QByteArray stored_token = ReadAll(FilePath()).split('"').value(3);
  ASSERT_TRUE(stored_token.startsWith("qvp1:"));
  // Another key than the one the token was protected under.
  ASSERT_TRUE(WriteAll(env_.KeyFile(), QByteArray(32, '\x42')));

  // Saving a session with an empty token keeps the stored one, byte for byte, though the present
  // key cannot open it, while the other fields are replaced. A passing loss of the key thus does
  // not destroy a token that could be opened again later.
  ASSERT_TRUE(SteamSessionStore::Save(SteamSession{QString(), QStringLiteral("2"), {}, {}}));
  EXPECT_EQ(ReadAll(FilePath()), R"({"Token":")" + stored_token + R"(","SteamId":"2","Name":"","Avatar":""})");

  // A new sign-in brings its own token, protected under the key now in place.
  const SteamSession signed_in{QStringLiteral("new.ticket"), QStringLiteral("3"), {}, {}};
  ASSERT_TRUE(SteamSessionStore::Save(signed_in));
  EXPECT_FALSE(ReadAll(FilePath()).contains(stored_token));
  EXPECT_EQ(SteamSessionStore::Load(), signed_in);

  // Signing out deletes the file along with whatever token it holds.
  SteamSessionStore::Clear();
  EXPECT_FALSE(QFileInfo::exists(FilePath()));
}

TEST_F(SteamSessionStoreTest, WhatSaveWritesLoadReadsAndALargerSessionIsNotSaved) {
  // Each "<" of the name is six bytes of the file ("\u003C").
  const auto withNameOf = [](qsizetype length) {
    SteamSession session = Session();
    session.Name = QString(length, u'<');
    return session;
  };
  // 1024 characters fewer than the cap divided by six leave 6 * 1024 = 6144 bytes for the keys,
  // the protected token and the other fields.
  const qsizetype justUnder = SteamSessionStore::kMaxFileBytes / 6 - 1024;
  const SteamSession fits = withNameOf(justUnder);
  ASSERT_TRUE(SteamSessionStore::Save(fits));
  EXPECT_EQ(SteamSessionStore::Load(), fits);

  const QByteArray before = ReadAll(FilePath());
  QString error;
  // One character more than the cap divided by six makes the name alone larger than the cap,
  // whatever the division rounded off. The refusal has to come before the old file is touched.
  EXPECT_FALSE(SteamSessionStore::Save(withNameOf(SteamSessionStore::kMaxFileBytes / 6 + 1), &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(ReadAll(FilePath()), before);
  EXPECT_EQ(Notices::TakeAll().size(), 1);
}

TEST_F(SteamSessionStoreTest, ClearRemovesTheFileAndToleratesItsAbsence) {
  ASSERT_TRUE(SteamSessionStore::Save(Session()));
  SteamSessionStore::Clear();
  EXPECT_FALSE(QFileInfo::exists(FilePath()));
  // The file is already gone, so this second call must simply do nothing.
  SteamSessionStore::Clear();
  EXPECT_EQ(SteamSessionStore::Load(), std::nullopt);
}

}  // namespace
}  // namespace Quorvelle::App::Services
