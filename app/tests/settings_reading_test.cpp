// How "settings.json" is read: keys in any letter case, strict types, the
// InputMode forms, the null rules, byte-order marks and invalid UTF-8, the
// nesting limit and whole-file rejection. Each row is a file on disk read by
// AppSettings::Load.
#include <gtest/gtest.h>

#include <functional>

#include "app/Services/Settings/AppSettings.h"
#include "app/tests/app_test_environment.h"

namespace Quorvelle::App::Services {
namespace {

using Interop::InputMode;
using Testing::AppTestEnvironment;
using Testing::WriteAll;

// One row of the table: the bytes put on disk and what must hold after loading them. A new case
// needs only a new row, since the test body picks the accepted or the rejected path from check
// alone.
struct ReadCase {
  // Also becomes the test name suffix, so it must be unique in the table and hold only ASCII
  // letters, digits and underscores, or googletest refuses the suite.
  const char* label;
  // Raw bytes rather than text, so that a row can hold invalid UTF-8 or UTF-16. A row built from a
  // plain literal ends at its first NUL byte.
  QByteArray file;
  // Empty: the file is rejected as a whole and every value is the default.
  std::function<void(const AppSettings&)> check;
};

// Found by googletest through argument-dependent lookup, so it must stay in the namespace of
// ReadCase. Without it a failing row is printed as a dump of the struct's bytes.
void PrintTo(const ReadCase& row, std::ostream* os) { *os << row.label; }

class SettingsReadingTest : public testing::TestWithParam<ReadCase> {
 protected:
  // A member, so it is built before the test body and, as googletest makes a new fixture for each
  // row, no two rows share one.
  AppTestEnvironment env_;
};

TEST_P(SettingsReadingTest, ReadsOrRejectsTheWholeFile) {
  const auto& row = GetParam();
  // These two assertions end the row early, so a missing directory or a failed write is not
  // mistaken for a reading error.
  ASSERT_TRUE(AppSettings::DirectoryPath().has_value());
  ASSERT_TRUE(WriteAll(env_.SettingsFile(), row.file));
  const AppSettings loaded = AppSettings::Load();
  // Taken right after Load and before any check, for both branches below to judge.
  const QStringList notices = Notices::TakeAll();
  // An empty std::function converts to false, which sends kRejected rows to the else branch.
  if (row.check) {
    row.check(loaded);
    EXPECT_TRUE(notices.isEmpty()) << notices.join(u'\n').toStdString();
  } else {
    // Compares the whole object, so values read before or after the bad one must not leak through.
    // In the row nested too deeply, Theme is "Light" in the file and must still come out as the
    // default.
    EXPECT_TRUE(loaded == AppSettings());
    // Must be an ASSERT, because the next line indexes the first notice.
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].contains(QStringLiteral("was not loaded")));
  }
  // Load never writes.
  EXPECT_EQ(Testing::ReadAll(env_.SettingsFile()), row.file);
}

// Builds a UTF-16 little-endian file with its mark. Each code unit gives its low byte first, so
// U+00EB becomes EB 00.
QByteArray Utf16LeWithMark(const QString& text) {
  QByteArray bytes("\xFF\xFE");
  for (const QChar c : text) {
    // Appended one char at a time because the high byte of ASCII text is 0, which would end a C
    // string.
    bytes.append(static_cast<char>(c.unicode() & 0xFF));
    bytes.append(static_cast<char>(c.unicode() >> 8));
  }
  return bytes;
}

// Wraps levels nested arrays in one object, so 2 gives {"Extra": [[]], "Theme": "Light"}. The
// object counts as a level too: 63 arrays make 64 levels and load, 64 make 65 and are rejected.
// Theme comes last to show that reading goes on correctly after the skipped value.
QByteArray NestedUnknownKey(int levels) {
  return "{\"Extra\": " + QByteArray(levels, '[') + QByteArray(levels, ']') + ", \"Theme\": \"Light\"}";
}

// Left empty on purpose, see ReadCase::check. Numbers are refused for their spelling as well as
// their size: 80.0 and 8e1 are whole values but not integer tokens, while 18446744073709551616 is
// 2^64, one past the largest 64-bit value.
const std::function<void(const AppSettings&)> kRejected;

std::function<void(const AppSettings&)> ModeIs(int mode) {
  // Captures mode by value, since the lambda outlives this call. Comparing as int allows for
  // values that no enumerator names, such as 7 and -3, which are kept as read.
  return [mode](const AppSettings& s) { EXPECT_EQ(static_cast<int>(s.InputMode), mode); };
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Files, SettingsReadingTest, testing::Values(
    ReadCase{"keys_in_any_letter_case",
             R"({"theme": "Light", "NICKNAME": "ann", "bookmarks": [{"port": 1234, "hOsT": "h"}]})",
             [](const AppSettings& s) {
               EXPECT_EQ(s.Theme, "Light");
               EXPECT_EQ(s.Nickname, "ann");
               // A failed ASSERT here returns from the lambda only, which is enough to protect the
               // indexing below; the test body then carries on with its own checks.
               ASSERT_EQ(s.Bookmarks.size(), 1);
               EXPECT_EQ(s.Bookmarks[0].Port, 1234);
               EXPECT_EQ(s.Bookmarks[0].Host, "h");
             }},
    ReadCase{"absent_keys_keep_defaults", R"({"Bookmarks": [{"Label": "x"}]})",
             [](const AppSettings& s) {
               ASSERT_EQ(s.Bookmarks.size(), 1);
               // The entry gives only a Label, so these values come from the defaults of a
               // bookmark, not from the top-level settings.
               EXPECT_EQ(s.Bookmarks[0].Host, "127.0.0.1");
               EXPECT_EQ(s.Bookmarks[0].Port, 9987);
               EXPECT_EQ(s.Bookmarks[0].Nickname, "tester");
               EXPECT_EQ(s.Theme, "Dark");
             }},
    ReadCase{"empty_object_is_all_defaults", "{}", [](const AppSettings& s) { EXPECT_TRUE(s == AppSettings()); }},
    ReadCase{"no_bookmarks_key_gives_an_empty_list", R"({"Theme": "Light"})",
             [](const AppSettings& s) { EXPECT_TRUE(s.Bookmarks.isEmpty()); }},
    ReadCase{"later_duplicate_wins", R"({"Theme": "a", "THEME": "b"})",
             [](const AppSettings& s) { EXPECT_EQ(s.Theme, "b"); }},
    ReadCase{"unknown_key_skipped_with_its_value", R"({"Extra": {"a": [1, {"b": null}]}, "Theme": "Light"})",
             [](const AppSettings& s) { EXPECT_EQ(s.Theme, "Light"); }},
    ReadCase{"port_70000", R"({"LastConnection": {"Port": 70000}})", kRejected},
    ReadCase{"port_as_string", R"({"Bookmarks": [{"Port": "1234"}]})", kRejected},
    ReadCase{"port_negative", R"({"Bookmarks": [{"Port": -1}]})", kRejected},
    ReadCase{"port_with_fraction", R"({"Bookmarks": [{"Port": 80.0}]})", kRejected},
    ReadCase{"port_with_exponent", R"({"Bookmarks": [{"Port": 8e1}]})", kRejected},
    ReadCase{"largest_default_channel", R"({"LastConnection": {"DefaultChannel": 18446744073709551615}})",
             [](const AppSettings& s) { EXPECT_EQ(s.LastConnection.DefaultChannel, 18446744073709551615u); }},
    ReadCase{"default_channel_past_u64", R"({"LastConnection": {"DefaultChannel": 18446744073709551616}})",
             kRejected},
    ReadCase{"default_channel_as_float_that_looks_integral", R"({"LastConnection": {"DefaultChannel": 1.0}})",
             kRejected},
    ReadCase{"mode_by_name", R"({"InputMode": "PushToTalk"})", ModeIs(1)},
    ReadCase{"mode_lower_case", R"({"InputMode": "pushtotalk"})", ModeIs(1)},
    ReadCase{"mode_upper_case", R"({"InputMode": "CONTINUOUS"})", ModeIs(2)},
    ReadCase{"mode_integer", R"({"InputMode": 2})", ModeIs(2)},
    ReadCase{"mode_integer_string", R"({"InputMode": "1"})", ModeIs(1)},
    ReadCase{"mode_unnamed_integer_kept", R"({"InputMode": 7})", ModeIs(7)},
    ReadCase{"mode_unnamed_integer_string_kept", R"({"InputMode": "-3"})", ModeIs(-3)},
    ReadCase{"mode_unknown_name", R"({"InputMode": "Loud"})", kRejected},
    ReadCase{"mode_fraction", R"({"InputMode": 2.0})", kRejected},
    ReadCase{"mode_past_int", R"({"InputMode": 4294967296})", kRejected},
    ReadCase{"mode_bool", R"({"InputMode": true})", kRejected},
    ReadCase{"null_text_keeps_default", R"({"Theme": null, "Nickname": null})",
             [](const AppSettings& s) {
               // Null counts as absent for text, for the bookmark list and for LastConnection. For
               // a number, a bool or InputMode it rejects the file, as the next rows show.
               EXPECT_EQ(s.Theme, "Dark");
               EXPECT_EQ(s.Nickname, "tester");
             }},
    ReadCase{"null_float", R"({"VadThresholdDb": null})", kRejected},
    ReadCase{"null_bool", R"({"ShowTimestamps": null})", kRejected},
    ReadCase{"null_mode", R"({"InputMode": null})", kRejected},
    ReadCase{"null_port", R"({"Bookmarks": [{"Port": null}]})", kRejected},
    ReadCase{"null_bookmarks_dropped", R"({"Bookmarks": [null, {"Label": "a"}, null]})",
             [](const AppSettings& s) {
               // Null entries vanish without leaving a gap: of three entries only the middle one
               // stays, and it moves to index 0.
               ASSERT_EQ(s.Bookmarks.size(), 1);
               EXPECT_EQ(s.Bookmarks[0].Label, "a");
             }},
    ReadCase{"null_bookmark_list_keeps_default", R"({"Bookmarks": null})",
             [](const AppSettings& s) { EXPECT_TRUE(s.Bookmarks.isEmpty()); }},
    ReadCase{"null_last_connection_keeps_default", R"({"LastConnection": null})",
             [](const AppSettings& s) { EXPECT_TRUE(s.LastConnection == Bookmark()); }},
    ReadCase{"float_past_range", R"({"InputVolume": 3.5e38})", kRejected},
    ReadCase{"float_as_string", R"({"InputVolume": "1"})", kRejected},
    ReadCase{"float_exponent_accepted", R"({"InputVolume": 15e-1})",
             [](const AppSettings& s) { EXPECT_EQ(s.InputVolume, 1.5f); }},
    ReadCase{"bool_as_number", R"({"ShowTimestamps": 1})", kRejected},
    ReadCase{"text_as_number", R"({"Theme": 1})", kRejected},
    ReadCase{"bookmarks_not_an_array", R"({"Bookmarks": {}})", kRejected},
    ReadCase{"bookmark_not_an_object", R"({"Bookmarks": ["x"]})", kRejected},
    ReadCase{"last_connection_not_an_object", R"({"LastConnection": []})", kRejected},
    ReadCase{"top_level_array", "[]", kRejected},
    ReadCase{"trailing_comma", R"({"Theme": "Light",})", kRejected},
    ReadCase{"comment", "{\"Theme\": \"Light\" /* dark? */}", kRejected},
    ReadCase{"truncated_file", R"({"Theme": "Li)", kRejected},
    ReadCase{"utf8_byte_order_mark", "\xEF\xBB\xBF{\"Theme\": \"Light\"}",
             [](const AppSettings& s) { EXPECT_EQ(s.Theme, "Light"); }},
    ReadCase{"utf16_byte_order_mark", Utf16LeWithMark(QString::fromUtf8("{\"Nickname\": \"Zo\xC3\xAB\"}")),
             [](const AppSettings& s) { EXPECT_EQ(s.Nickname, QString::fromUtf8("Zo\xC3\xAB")); }},
    ReadCase{"invalid_utf8_in_a_string_becomes_replacement", "{\"Nickname\": \"a\xFF" "b\"}",
             [](const AppSettings& s) { EXPECT_EQ(s.Nickname, QString::fromUtf16(u"a\uFFFDb")); }},
    ReadCase{"invalid_utf8_outside_strings", "{\"Theme\": \"Light\"\xFF}", kRejected},
    ReadCase{"nesting_at_the_limit", NestedUnknownKey(63),
             [](const AppSettings& s) { EXPECT_EQ(s.Theme, "Light"); }},
    ReadCase{"nesting_past_the_limit", NestedUnknownKey(64), kRejected}),
    [](const testing::TestParamInfo<ReadCase>& row) { return std::string(row.param.label); });
// clang-format on

TEST(SettingsLoadTest, NoFileGivesTheDefaultsAndWritesNothing) {
  AppTestEnvironment env;
  const AppSettings loaded = AppSettings::Load();
  EXPECT_TRUE(loaded == AppSettings());
  EXPECT_EQ(loaded.Nickname, "tester");
  // Checked after Load, so it also catches a load that saves the defaults it has just made up.
  EXPECT_FALSE(QFileInfo::exists(env.SettingsFile()));
  EXPECT_TRUE(Notices::TakeAll().isEmpty());
}

// A top-level null, even with spaces around it, counts as no settings at all. That sets it apart
// from a top-level array, which is rejected with a notice although both end in the defaults.
TEST(SettingsLoadTest, ANullDocumentGivesTheDefaultsWithoutANotice) {
  AppTestEnvironment env;
  ASSERT_TRUE(AppSettings::DirectoryPath().has_value());
  ASSERT_TRUE(WriteAll(env.SettingsFile(), " null "));
  EXPECT_TRUE(AppSettings::Load() == AppSettings());
  EXPECT_TRUE(Notices::TakeAll().isEmpty());
}

}  // namespace
}  // namespace Quorvelle::App::Services
