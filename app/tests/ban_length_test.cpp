// The ban length: a whole number of seconds or nothing, never a silent 0.
#include <gtest/gtest.h>

#include "app/TreeActions/BanLength.h"

namespace {

using Quorvelle::App::TreeActions::ParseBanSeconds;

// Runs a table of texts through ParseBanSeconds, where nullopt means refused: blanks around the
// digits are dropped, but blanks between them, signs and separators are not accepted.
TEST(BanLengthTest, OnlyWholeNonNegativeNumbersAreLengths) {
  struct Row {
    const char* text;
    std::optional<int64_t> seconds;
  };
  // The two long rows are INT64_MAX and one more, which must be refused and not wrap.
  const Row rows[] = {
      {"0", 0},
      {"30", 30},
      {"30 ", 30},
      {" \t30\n", 30},
      {"007", 7},
      {"9223372036854775807", INT64_MAX},
      {"9223372036854775808", std::nullopt},
      {"-5", std::nullopt},
      {"+5", std::nullopt},
      {"abc", std::nullopt},
      {"3 0", std::nullopt},
      {"1,000", std::nullopt},
      {"1.5", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"\xd9\xa3", std::nullopt},  // an Arabic-Indic three
  };
  for (const Row& row : rows) {
    EXPECT_EQ(ParseBanSeconds(QString::fromUtf8(row.text)), row.seconds) << "'" << row.text << "'";
  }
}

}  // namespace
