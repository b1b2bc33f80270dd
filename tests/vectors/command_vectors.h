#pragma once
// Text-command vectors shared by the native codec's tests and the application
// model's tests, so both readers and writers are held to the same bytes.
//
// Plain C++ with no dependency on either codec. Every text is valid UTF-8, so
// a reader working on characters and one working on bytes see the same input.
//
// The two codecs write identically. They read differently in two places, and
// each has its own column here:
//   - an escape outside the table: the native codec keeps the backslash and
//     the character, the application model keeps the character alone
//     (Field::app_value, CommandVector::app_serialized, UnescapeVector::app);
//   - numbers: the native getter reads a prefix the way strtoull does, the
//     application getters read the whole value strictly and give the default
//     for anything else (NumberVector).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string_view>
#include <vector>

namespace qv::vectors {

struct Field {
  std::string_view key;
  std::string_view value;  // as the native codec reads it
  // As the application model reads it, only where that differs from value.
  std::optional<std::string_view> app_value = std::nullopt;
};

using Record = std::vector<Field>;

// A text is read, then written again.
struct CommandVector {
  std::string_view label;       // unique; letters, digits and "_" only (a test name)
  std::string_view text;        // what is read
  std::string_view name;        // the name read
  std::vector<Record> records;  // the records read, in order
  // The read command written again. Building a command from name and records
  // (values as the native codec reads them) and writing it gives this too.
  std::string_view serialized;
  // The application model's writing of what it read, only where its values
  // differ from the native ones.
  std::optional<std::string_view> app_serialized = std::nullopt;
  // Reading `serialized` gives back the same name and records.
  bool reparses_same = true;
};

inline std::string_view app_value(const Field& field) { return field.app_value.value_or(field.value); }
inline std::string_view app_serialized(const CommandVector& vector) {
  return vector.app_serialized.value_or(vector.serialized);
}

// clang-format off
inline const std::vector<CommandVector> kCommandVectors = {
  // Shapes of the text.
  {.label = "empty_text", .text = "", .name = "", .records = {{}}, .serialized = ""},
  {.label = "spaces_only", .text = "   ", .name = "", .records = {{}}, .serialized = ""},
  {.label = "name_only", .text = "devicelist", .name = "devicelist", .records = {{}},
   .serialized = "devicelist"},
  {.label = "leading_spaces_skipped", .text = "  welcome msg=hi", .name = "welcome",
   .records = {{{"msg", "hi"}}}, .serialized = "welcome msg=hi"},
  {.label = "first_token_with_equals_is_a_pair", .text = "clid=5 name=x", .name = "",
   .records = {{{"clid", "5"}, {"name", "x"}}}, .serialized = " clid=5 name=x"},
  {.label = "repeated_and_trailing_spaces", .text = "x  k=1   j=2 ", .name = "x",
   .records = {{{"k", "1"}, {"j", "2"}}}, .serialized = "x k=1 j=2"},
  {.label = "tab_is_not_a_separator", .text = "x\tk=1", .name = "",
   .records = {{{"x\tk", "1"}}}, .serialized = " x\tk=1"},
  {.label = "bare_keys_have_empty_values", .text = "x a b=", .name = "x",
   .records = {{{"a", ""}, {"b", ""}}}, .serialized = "x a b"},
  {.label = "duplicate_keys_kept_in_order", .text = "x k=1 k=2", .name = "x",
   .records = {{{"k", "1"}, {"k", "2"}}}, .serialized = "x k=1 k=2"},
  {.label = "equals_inside_value_kept", .text = "x k=a=b", .name = "x",
   .records = {{{"k", "a=b"}}}, .serialized = "x k=a=b"},
  {.label = "empty_key", .text = "x =v", .name = "x", .records = {{{"", "v"}}},
   .serialized = "x =v"},
  // A pair with an empty key and an empty value still writes its space.
  {.label = "empty_key_and_value", .text = "x =", .name = "x", .records = {{{"", ""}}},
   .serialized = "x ", .reparses_same = false},

  // Records.
  {.label = "trailing_bar_removed", .text = "x|", .name = "x", .records = {{}},
   .serialized = "x"},
  {.label = "only_one_trailing_empty_record_removed", .text = "x||", .name = "x",
   .records = {{}, {}}, .serialized = "x|", .reparses_same = false},
  {.label = "empty_records_inside_kept", .text = "x|k=1||", .name = "x",
   .records = {{}, {{"k", "1"}}, {}}, .serialized = "x|k=1|", .reparses_same = false},
  {.label = "leading_bar_gives_empty_name_and_record", .text = "|a=1", .name = "",
   .records = {{}, {{"a", "1"}}}, .serialized = "|a=1"},
  {.label = "trailing_bar_after_pairs", .text = "x k=1|", .name = "x",
   .records = {{{"k", "1"}}}, .serialized = "x k=1"},

  // Escapes in values.
  {.label = "every_table_escape", .text = R"(x v=\a\b\t\n\v\f\r\s\/\\\p)", .name = "x",
   .records = {{{"v", "\a\b\t\n\v\f\r /\\|"}}}, .serialized = R"(x v=\a\b\t\n\v\f\r\s\/\\\p)"},
  {.label = "escaped_structure_bytes", .text = R"(x v=a\sb\pc\\d\/e)", .name = "x",
   .records = {{{"v", R"(a b|c\d/e)"}}}, .serialized = R"(x v=a\sb\pc\\d\/e)"},
  {.label = "unknown_escape", .text = R"(x k=a\qb)", .name = "x",
   .records = {{{.key = "k", .value = R"(a\qb)", .app_value = "aqb"}}},
   .serialized = R"(x k=a\\qb)", .app_serialized = "x k=aqb"},
  {.label = "final_backslash_stays", .text = R"(x k=a\)", .name = "x",
   .records = {{{"k", R"(a\)"}}}, .serialized = R"(x k=a\\)"},
  {.label = "backslash_before_raw_space", .text = R"(x k=a\ b)", .name = "x",
   .records = {{{.key = "k", .value = R"(a\ b)", .app_value = "a b"}}},
   .serialized = R"(x k=a\\\sb)", .app_serialized = R"(x k=a\sb)"},
  {.label = "backslash_before_raw_bar", .text = R"(x k=a\|b)", .name = "x",
   .records = {{{.key = "k", .value = R"(a\|b)", .app_value = "a|b"}}},
   .serialized = R"(x k=a\\\pb)", .app_serialized = R"(x k=a\pb)"},
  {.label = "raw_line_breaks_are_ordinary", .text = "x\ny k=a\r\nb", .name = "x\ny",
   .records = {{{"k", "a\r\nb"}}}, .serialized = "x\ny k=a\\r\\nb"},
  {.label = "utf8_passes_through", .text = "x name=Zo\xC3\xAB\\s\xE6\x97\xA5", .name = "x",
   .records = {{{"name", "Zo\xC3\xAB \xE6\x97\xA5"}}}, .serialized = "x name=Zo\xC3\xAB\\s\xE6\x97\xA5"},

  // The name and keys are taken raw.
  {.label = "key_not_unescaped", .text = R"(x a\sb=1)", .name = "x",
   .records = {{{R"(a\sb)", "1"}}}, .serialized = R"(x a\sb=1)"},
  {.label = "name_not_unescaped", .text = R"(we\slcome)", .name = R"(we\slcome)",
   .records = {{}}, .serialized = R"(we\slcome)"},
  {.label = "backslash_does_not_hide_bar_in_name", .text = R"(a\|b)", .name = R"(a\)",
   .records = {{}, {{"b", ""}}}, .serialized = R"(a\|b)"},

  // Texts the system itself writes.
  {.label = "chat", .text = R"(chat scope=2 msg=hi\sthere)", .name = "chat",
   .records = {{{"scope", "2"}, {"msg", "hi there"}}}, .serialized = R"(chat scope=2 msg=hi\sthere)"},
  {.label = "devicelist_two_records", .text = R"(devicelist id=ab name=Mic\s1 default=1|id=cd name=Out default=0)",
   .name = "devicelist",
   .records = {{{"id", "ab"}, {"name", "Mic 1"}, {"default", "1"}},
               {{"id", "cd"}, {"name", "Out"}, {"default", "0"}}},
   .serialized = R"(devicelist id=ab name=Mic\s1 default=1|id=cd name=Out default=0)"},
  {.label = "devicelist_speakers_and_headset",
   .text = R"(devicelist id=0a1b name=Speakers default=1|id=2c3d name=Headset\sout default=0)",
   .name = "devicelist",
   .records = {{{"id", "0a1b"}, {"name", "Speakers"}, {"default", "1"}},
               {{"id", "2c3d"}, {"name", "Headset out"}, {"default", "0"}}},
   .serialized = R"(devicelist id=0a1b name=Speakers default=1|id=2c3d name=Headset\sout default=0)"},
  {.label = "clientinit", .text = R"(clientinit name=guest\s1 password version=0.3.0)", .name = "clientinit",
   .records = {{{"name", "guest 1"}, {"password", ""}, {"version", "0.3.0"}}},
   .serialized = R"(clientinit name=guest\s1 password version=0.3.0)"},
  {.label = "notifyconnectstatus", .text = "notifyconnectstatus status=2", .name = "notifyconnectstatus",
   .records = {{{"status", "2"}}}, .serialized = "notifyconnectstatus status=2"},
  {.label = "notifyconnecterror", .text = R"(notifyconnecterror id=1 msg=the\sserver\sdid\snot\srespond)",
   .name = "notifyconnecterror", .records = {{{"id", "1"}, {"msg", "the server did not respond"}}},
   .serialized = R"(notifyconnecterror id=1 msg=the\sserver\sdid\snot\srespond)"},
  {.label = "notifyconnecterror_empty_text", .text = "notifyconnecterror id=7 msg", .name = "notifyconnecterror",
   .records = {{{"id", "7"}, {"msg", ""}}}, .serialized = "notifyconnecterror id=7 msg"},
  {.label = "notifyconnectionlost", .text = R"(notifyconnectionlost reasonmsg=connection\stimed\sout)",
   .name = "notifyconnectionlost", .records = {{{"reasonmsg", "connection timed out"}}},
   .serialized = R"(notifyconnectionlost reasonmsg=connection\stimed\sout)"},
};
// clang-format on

// Escaping, identical in both codecs.
struct EscapeVector {
  std::string_view label;
  std::string_view raw;
  std::string_view escaped;
};

// clang-format off
inline const std::vector<EscapeVector> kEscapeVectors = {
  {"empty", "", ""},
  {"structure_bytes", R"(a b|c\d/e)", R"(a\sb\pc\\d\/e)"},
  {"control_bytes_7_to_13", "\a\b\t\n\v\f\r", R"(\a\b\t\n\v\f\r)"},
  {"neighbours_of_the_control_range_unchanged", "\x06\x0e\x7f", "\x06\x0e\x7f"},
  {"equals_unchanged", "k=v=w", "k=v=w"},
  {"utf8_unchanged", "Zo\xC3\xAB\xE6\x97\xA5", "Zo\xC3\xAB\xE6\x97\xA5"},
  {"backslash_before_letter", R"(\s)", R"(\\s)"},
};
// clang-format on

// Unescaping, where the codecs differ on escapes outside the table.
struct UnescapeVector {
  std::string_view label;
  std::string_view text;
  std::string_view native;  // backslash and character kept
  std::string_view app;     // character alone
};

// clang-format off
inline const std::vector<UnescapeVector> kUnescapeVectors = {
  {"empty", "", "", ""},
  {"every_table_escape", R"(\a\b\t\n\v\f\r\s\/\\\p)", "\a\b\t\n\v\f\r /\\|", "\a\b\t\n\v\f\r /\\|"},
  {"unknown_letter", R"(a\qb)", R"(a\qb)", "aqb"},
  {"unknown_digit", R"(\x41)", R"(\x41)", "x41"},
  {"backslash_space", R"(a\ b)", R"(a\ b)", "a b"},
  {"backslash_before_utf8", "\\\xC3\xA9", "\\\xC3\xA9", "\xC3\xA9"},
  {"final_backslash", R"(a\)", R"(a\)", R"(a\)"},
  {"lone_backslash", R"(\)", R"(\)", R"(\)"},
  {"escaped_backslash_then_s", R"(\\s)", R"(\s)", R"(\s)"},
  {"two_escaped_backslashes", R"(\\\\)", R"(\\)", R"(\\)"},
};
// clang-format on

// Reading a number from a value. The same default goes to every getter.
inline constexpr std::uint64_t kNumberDefault = 4242;

struct NumberVector {
  std::string_view label;
  std::string_view value;
  std::uint64_t native;                    // Command::get_int
  std::optional<std::int64_t> app_long;    // QvCommand.GetLong; nullopt: the default
  std::optional<std::uint64_t> app_ulong;  // QvCommand.GetULong; nullopt: the default
};

// clang-format off
inline const std::vector<NumberVector> kNumberVectors = {
  {"zero", "0", 0, 0, 0},
  {"plain", "7", 7, 7, 7},
  {"leading_zeros", "007", 7, 7, 7},
  {"plus_sign", "+5", 5, 5, 5},
  {"empty", "", kNumberDefault, std::nullopt, std::nullopt},
  {"blank_only", " ", kNumberDefault, std::nullopt, std::nullopt},
  {"sign_only", "-", kNumberDefault, std::nullopt, std::nullopt},
  {"letter_first", "x7", kNumberDefault, std::nullopt, std::nullopt},
  {"digits_then_letters", "12abc", 12, std::nullopt, std::nullopt},
  {"digit_then_letter", "7x", 7, std::nullopt, std::nullopt},
  {"blank_before", " 7", 7, 7, 7},
  {"tab_before", "\t7", 7, 7, 7},
  {"blanks_around", "  7  ", 7, 7, 7},
  {"blank_between_digits", "1 2", 1, std::nullopt, std::nullopt},
  {"hex_prefix", "0x10", 0, std::nullopt, std::nullopt},
  {"sign_then_blank", "- 5", kNumberDefault, std::nullopt, std::nullopt},
  {"minus_zero", "-0", 0, 0, 0},
  {"minus_one", "-1", 18446744073709551615ULL, -1, std::nullopt},
  {"minus_five", "-5", 18446744073709551611ULL, -5, std::nullopt},
  {"int64_max", "9223372036854775807", 9223372036854775807ULL, INT64_MAX, 9223372036854775807ULL},
  {"int64_max_plus_one", "9223372036854775808", 9223372036854775808ULL, std::nullopt, 9223372036854775808ULL},
  {"int64_min", "-9223372036854775808", 9223372036854775808ULL, INT64_MIN, std::nullopt},
  {"uint64_max", "18446744073709551615", 18446744073709551615ULL, std::nullopt, 18446744073709551615ULL},
  {"uint64_max_plus_one", "18446744073709551616", 18446744073709551615ULL, std::nullopt, std::nullopt},
  {"far_too_large", "99999999999999999999999", 18446744073709551615ULL, std::nullopt, std::nullopt},
  {"far_too_small", "-99999999999999999999999", 18446744073709551615ULL, std::nullopt, std::nullopt},
};
// clang-format on

// Looking a key up by record index (indexes of 0 and above; both codecs).
struct FindVector {
  std::string_view label;
  std::string_view text;
  std::string_view key;
  std::size_t record;
  std::optional<std::string_view> value;  // nullopt: nothing found
};

// clang-format off
inline const std::vector<FindVector> kFindVectors = {
  {"first_match_wins", "x k=1 k=2", "k", 0, "1"},
  {"own_record_first", "x k=0|k=1", "k", 1, "1"},
  {"falls_back_to_record_0", "x k=0|j=1", "k", 1, "0"},
  {"index_past_the_end_falls_back", "x k=0|j=1", "k", 3, "0"},
  {"record_0_does_not_search_others", "x j=0|k=1", "k", 0, std::nullopt},
  {"missing_everywhere", "x j=0|j=1", "k", 1, std::nullopt},
  {"bare_key_found_empty", "x k|j=1", "k", 1, ""},
  {"case_sensitive", "x K=1", "k", 0, std::nullopt},
};
// clang-format on

// A row of a failed test prints as its label.
inline void PrintTo(const CommandVector& row, std::ostream* os) { *os << row.label; }
inline void PrintTo(const EscapeVector& row, std::ostream* os) { *os << row.label; }
inline void PrintTo(const UnescapeVector& row, std::ostream* os) { *os << row.label; }
inline void PrintTo(const NumberVector& row, std::ostream* os) { *os << row.label; }
inline void PrintTo(const FindVector& row, std::ostream* os) { *os << row.label; }

}  // namespace qv::vectors
