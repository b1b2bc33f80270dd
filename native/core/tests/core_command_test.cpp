// The text command codec: the shared vectors, the editing operations and a
// seeded randomized round trip over an adversarial byte alphabet.
#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "core/command.h"
#include "tests/vectors/command_vectors.h"

namespace qv::vectors {
// A failing row is named by its label rather than dumped as bytes.
template <typename Row>
requires requires(const Row& row) { row.label; }
// googletest finds this overload through the namespace of the row type. The constraint limits it
// to types with a label, so other types there keep their default printing.
void PrintTo(const Row& row, std::ostream* out) { *out << row.label; }
}  // namespace qv::vectors

namespace qv {
namespace {

// Parses into a command that already holds a name and a pair. If parse added to the old content
// instead of replacing it, "stale" would show up in the comparisons of the tests that use this
// helper.
Command parsed(std::string_view text) {
  Command command("stale");
  command.add("stale", "1");
  Command::parse(text, command);
  return command;
}

// Turns table records into the codec's own type, keeping the order of records and fields. value_of
// chooses which column of a field is used, so one loop serves both the native and the application
// values.
std::vector<CommandRecord> records_of(const std::vector<vectors::Record>& records,
                                      std::string_view (*value_of)(const vectors::Field&)) {
  std::vector<CommandRecord> out;
  for (const auto& record : records) {
    CommandRecord& converted = out.emplace_back();
    for (const auto& field : record) converted.emplace_back(std::string(field.key), std::string(value_of(field)));
  }
  return out;
}

std::string_view native_value(const vectors::Field& field) { return field.value; }

std::vector<CommandRecord> native_records(const std::vector<vectors::Record>& records) {
  return records_of(records, native_value);
}

// Names each parameterized case after its row's label. googletest requires these names to be
// unique within a suite and free of spaces and punctuation, so a new row's label must keep to
// that.
template <typename Vector>
std::string row_name(const testing::TestParamInfo<Vector>& info) {
  return std::string(info.param.label);
}

// Each row gives a text, the name and records it reads as, and the text written back from them.
// The tests below take these steps one at a time, so a failure shows whether reading or writing
// broke.
class CommandVectorTest : public testing::TestWithParam<vectors::CommandVector> {};

TEST_P(CommandVectorTest, ReadsNameAndRecords) {
  const auto& row = GetParam();
  const Command command = parsed(row.text);
  EXPECT_EQ(command.name, row.name);
  EXPECT_EQ(command.records, native_records(row.records));
}

TEST_P(CommandVectorTest, WritesWhatItReadByteForByte) {
  const auto& row = GetParam();
  // The expected text is the serialized column and not the input, because a row's input need not
  // be in the form the writer produces.
  EXPECT_EQ(parsed(row.text).serialize(), row.serialized);
}

TEST_P(CommandVectorTest, WritesABuiltCommandTheSameWay) {
  const auto& row = GetParam();
  // Fills the command straight from the table without the parser, so a parsing mistake cannot hide
  // or cause a difference in writing.
  Command command{std::string(row.name)};
  command.records = native_records(row.records);
  EXPECT_EQ(command.serialize(), row.serialized);
}

// Both codecs write alike, so the application model's columns must be what
// this writer makes of the application model's values.
TEST_P(CommandVectorTest, ApplicationColumnsAgreeWithEachOther) {
  const auto& row = GetParam();
  Command command{std::string(row.name)};
  command.records = records_of(row.records, vectors::app_value);
  EXPECT_EQ(command.serialize(), vectors::app_serialized(row));
}

TEST_P(CommandVectorTest, RereadsItsOwnTextAsTheTableSays) {
  const auto& row = GetParam();
  const Command first = parsed(row.text);
  const Command again = parsed(row.serialized);
  // Some rows may expect a change on the second reading. The result is compared with the row's
  // flag, so a lossy row that suddenly comes back unchanged fails as well.
  const bool same = again.name == first.name && again.records == first.records;
  EXPECT_EQ(same, row.reparses_same);
}

INSTANTIATE_TEST_SUITE_P(Vectors, CommandVectorTest, testing::ValuesIn(vectors::kCommandVectors),
                         row_name<vectors::CommandVector>);

class EscapeVectorTest : public testing::TestWithParam<vectors::EscapeVector> {};

// Checks both directions on the same pair, so escape and unescape must be exact inverses for every
// raw value in the table.
TEST_P(EscapeVectorTest, EscapesAndUnescapesBack) {
  const auto& row = GetParam();
  EXPECT_EQ(Command::escape(row.raw), row.escaped);
  EXPECT_EQ(Command::unescape(row.escaped), row.raw);
}

INSTANTIATE_TEST_SUITE_P(Vectors, EscapeVectorTest, testing::ValuesIn(vectors::kEscapeVectors),
                         row_name<vectors::EscapeVector>);

class UnescapeVectorTest : public testing::TestWithParam<vectors::UnescapeVector> {};

// Goes one way only: a text with an unknown escape is not something escape would write, so there
// is no way back to compare.
TEST_P(UnescapeVectorTest, KeepsBackslashOfUnknownEscapes) {
  const auto& row = GetParam();
  EXPECT_EQ(Command::unescape(row.text), row.native);
}

INSTANTIATE_TEST_SUITE_P(Vectors, UnescapeVectorTest, testing::ValuesIn(vectors::kUnescapeVectors),
                         row_name<vectors::UnescapeVector>);

class NumberVectorTest : public testing::TestWithParam<vectors::NumberVector> {};

TEST_P(NumberVectorTest, ReadsAPrefixAsStrtoullDoes) {
  const auto& row = GetParam();
  Command command("x");
  command.add("k", row.value);
  // The last argument is the fallback, so a row whose value yields no number can be told from one
  // that reads as some other number.
  EXPECT_EQ(command.get_int("k", 0, vectors::kNumberDefault), row.native);
}

INSTANTIATE_TEST_SUITE_P(Vectors, NumberVectorTest, testing::ValuesIn(vectors::kNumberVectors),
                         row_name<vectors::NumberVector>);

class FindVectorTest : public testing::TestWithParam<vectors::FindVector> {};

TEST_P(FindVectorTest, FindsInTheRecordThenRecordZero) {
  const auto& row = GetParam();
  const Command command = parsed(row.text);
  const std::string* value = command.find(row.key, row.record);
  if (row.value.has_value()) {
    // Stops the test on a null result, since the next line dereferences the pointer.
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(*value, *row.value);
  } else {
    EXPECT_EQ(value, nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(Vectors, FindVectorTest, testing::ValuesIn(vectors::kFindVectors),
                         row_name<vectors::FindVector>);

// The one empty record adds nothing to the text, not even a trailing space after the name.
TEST(CommandBuild, NewCommandHasOneEmptyRecordAndWritesItsNameOnly) {
  const Command command("welcome");
  ASSERT_EQ(command.records.size(), 1u);
  EXPECT_TRUE(command.records[0].empty());
  EXPECT_EQ(command.serialize(), "welcome");
}

TEST(CommandBuild, AddReplacesOnlyTheFirstEqualKey) {
  // Parsing keeps both pairs with the key k, which is what lets the test see that add changes the
  // first and leaves the second alone.
  Command command = parsed("x k=1 k=2");
  command.add("k", "3");
  EXPECT_EQ(command.serialize(), "x k=3 k=2");
}

TEST(CommandBuild, AddWorksOnTheLastRecordOnly) {
  Command command("devicelist");
  command.add("id", "ab");
  command.new_record();
  // The key id exists in the first record already, yet "ab" must stay: the search for an equal key
  // does not reach back past new_record.
  command.add("id", "cd");
  command.add("name", "Out");
  EXPECT_EQ(command.serialize(), "devicelist id=ab|id=cd name=Out");
}

TEST(CommandBuild, AddMakesARecordWhenThereIsNone) {
  Command command("x");
  // Removes the record the constructor made, so that add has no last record to work on and must
  // create one.
  command.records.clear();
  command.add("k", "v");
  EXPECT_EQ(command.serialize(), "x k=v");
}

TEST(CommandBuild, AddIntWritesDecimalLikePrintf) {
  struct Case {
    int64_t value;
    const char* text;
  };
  // The two extremes matter most: INT64_MIN has no positive counterpart in 64 bits, so a writer
  // that negates first would get it wrong.
  for (const Case c : {Case{-5, "-5"}, Case{0, "0"}, Case{7, "7"}, Case{INT64_MAX, "9223372036854775807"},
                       Case{INT64_MIN, "-9223372036854775808"}}) {
    Command command("x");
    command.add_int("k", c.value);
    EXPECT_EQ(command.serialize(), std::string("x k=") + c.text) << c.value;
  }
}

TEST(CommandRead, GetIntGivesTheDefaultForAMissingKeyAndFallsBackToRecordZero) {
  // A record without the key reads record 0's value, as "userleft" relies on.
  const Command command = parsed("userleft clid=5|clid=6|reason=x");
  // Record 1 has its own clid and gives 6. Record 2 holds only a reason, so record 0 supplies 5.
  // The key "missing" is in neither place, which leaves the default 99.
  EXPECT_EQ(command.get_int("clid", 1, 0), 6u);
  EXPECT_EQ(command.get_int("clid", 2, 0), 5u);
  EXPECT_EQ(command.get_int("missing", 1, 99), 99u);
}

// Written commands outside the round-trip conditions come back changed, and
// exactly in the way the format makes them.
TEST(CommandRead, CommandsOutsideTheRoundTripConditionsComeBackChanged) {
  struct Case {
    const char* label;
    std::string name;
    CommandRecord record;
    std::string expected_name;
    std::vector<CommandRecord> expected_records;
  };
  // Names and keys are written without escaping, so their special bytes act as syntax when read.
  // The key "a|b" with value "1" becomes "x a|b=1", which reads as a bare a in one record and b=1
  // in the next. The key "a=b" becomes "x a=b=1", split at the first equals sign into a and "b=1".
  const std::vector<Case> cases = {
      {"empty name with bare first key becomes the name", "", {{"a", ""}, {"b", "1"}}, "a", {{{"b", "1"}}}},
      {"name with a space splits", "a b", {}, "a", {{{"b", ""}}}},
      {"name with equals reads as a pair", "a=b", {{"k", "1"}}, "", {{{"a", "b"}, {"k", "1"}}}},
      {"key with a bar splits the record", "x", {{"a|b", "1"}}, "x", {{{"a", ""}}, {{"b", "1"}}}},
      {"key with equals moves into the value", "x", {{"a=b", "1"}}, "x", {{{"a", "b=1"}}}},
  };
  for (const Case& c : cases) {
    Command command(c.name);
    command.records = {c.record};
    const Command back = parsed(command.serialize());
    EXPECT_EQ(back.name, c.expected_name) << c.label;
    EXPECT_EQ(back.records, c.expected_records) << c.label;
  }
}

// Random commands within the round-trip conditions: non-empty name; name and
// keys free of space, "|", "=" and backslash; no empty last record among
// several; values of any bytes. A pair with an empty key and an empty value
// writes a lone space that reads back as nothing, so empty keys come only with
// a value.
class RandomCommands {
 public:
  // A fixed seed repeats the same sequence on every run with the same standard library, so a
  // failure can be reproduced.
  explicit RandomCommands(uint64_t seed) : rng_(seed) {}

  Command next() {
    Command command(word(1, 8));
    // Drops the record that the constructor makes, so that the command ends up with exactly
    // record_count records.
    command.records.clear();
    const size_t record_count = pick(1, 4);
    for (size_t r = 0; r < record_count; ++r) {
      CommandRecord& record = command.records.emplace_back();
      // With three records only the one at index 2 is forced to hold a pair; the earlier ones may
      // be empty. A single record may be empty too, as that is just a bare name.
      const bool must_have_pairs = record_count > 1 && r + 1 == record_count;
      const size_t pair_count = pick(must_have_pairs ? 1 : 0, 5);
      for (size_t p = 0; p < pair_count; ++p) {
        // About a quarter of the values are empty. The value is drawn before the key because it
        // decides the shortest key allowed: one piece beside an empty value, none otherwise.
        std::string value = pick(0, 3) == 0 ? std::string() : adversarial(1, 12);
        std::string key = word(value.empty() ? 1 : 0, 6);
        record.emplace_back(std::move(key), std::move(value));
      }
    }
    return command;
  }

 private:
  // Both bounds are included, so an index into a list must stop at its size minus one.
  size_t pick(size_t low, size_t high) { return std::uniform_int_distribution<size_t>(low, high)(rng_); }

  // Lengths count alphabet entries, not bytes. An entry can be a whole UTF-8 character or an
  // escape pair, so a word of 8 entries can take up to 24 bytes.
  std::string from(const std::vector<std::string>& alphabet, size_t min_length, size_t max_length) {
    std::string text;
    const size_t length = pick(min_length, max_length);
    for (size_t i = 0; i < length; ++i) text += alphabet[pick(0, alphabet.size() - 1)];
    return text;
  }

  // Names and keys: anything but the four bytes they cannot hold.
  std::string word(size_t min_length, size_t max_length) {
    static const std::vector<std::string> kAlphabet = {"a", "s",  "p",  "Z",  "0",  "9",        "/",
                                                       "_", "\a", "\t", "\n", "\r", "\xC3\xA9", "\xE6\x97\xA5"};
    return from(kAlphabet, min_length, max_length);
  }

  // Mixes separators, control characters and backslashes with the letters used in escapes. A real
  // backslash followed by "s" must come back as those two bytes and not as a space, which catches
  // unescaping in the wrong order or twice.
  std::string adversarial(size_t min_length, size_t max_length) {
    static const std::vector<std::string> kAlphabet = {
        " ",  "|", "=", "\\", "/", "\a",  "\b",  "\t",   "\n",       "\v",           "\f",
        "\r", "s", "p", "q",  "a", "\\s", "\\p", "\\\\", "\xC3\xA9", "\xE6\x97\xA5", "\xF0\x9F\x8E\xA7"};
    return from(kAlphabet, min_length, max_length);
  }

  std::mt19937_64 rng_;
};

TEST(CommandRoundTrip, RandomCommandsWithinTheConditionsReadBackUnchanged) {
  RandomCommands commands(20260305);
  for (int i = 0; i < 3000; ++i) {
    const Command original = commands.next();
    const std::string text = original.serialize();
    const Command back = parsed(text);
    // Stops at the first mismatch and prints the text, instead of repeating one fault over
    // thousands of rounds.
    ASSERT_EQ(back.name, original.name) << "text: " << text;
    ASSERT_EQ(back.records, original.records) << "text: " << text;
    // Writing the reread command must give the same bytes, so the text form is stable as well as
    // the parsed content.
    ASSERT_EQ(back.serialize(), text);
  }
}

}  // namespace
}  // namespace qv
