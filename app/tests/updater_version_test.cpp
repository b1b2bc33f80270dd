// Whether a published version is newer than the running one.

#include <gtest/gtest.h>

#include <QString>

#include "app/Services/Update/Updater.h"

namespace Quorvelle::App::Services {
namespace {

// Checks Updater::IsNewer from a table: a row pairs two version texts with the answer expected for
// the first against the second. The fixture passes one row at a time to a single test body, and
// the instantiation at the end supplies the rows and names the tests. Together the rows pin a
// strict comparison of three numbers in which a missing or unreadable part counts as zero, so an
// odd text still gets an answer.
struct VersionCase {
  const char* name;
  const char* candidate;
  const char* current;
  bool newer;
};

// GoogleTest finds this overload through the argument's namespace; without it a failure would show
// the struct as raw bytes.
void PrintTo(const VersionCase& row, std::ostream* os) { *os << row.name; }

class IsNewerTest : public ::testing::TestWithParam<VersionCase> {};

TEST_P(IsNewerTest, ComparesThreeNumbers) {
  EXPECT_EQ(Updater::IsNewer(QString::fromUtf8(GetParam().candidate), QString::fromUtf8(GetParam().current)),
            GetParam().newer);
}

// Labels become test names, so they must be unique and hold only letters, digits and underscores.
// 2147483648 is one past the int32 maximum and reads as zero, which leaves 1.0.0 against 1.1.0.
INSTANTIATE_TEST_SUITE_P(Cases, IsNewerTest,
                         ::testing::Values(VersionCase{"parts_compare_as_numbers", "1.10.0", "1.9.0", true},
                                           VersionCase{"older_is_not_newer", "1.9.0", "1.10.0", false},
                                           VersionCase{"missing_part_is_zero", "1.2", "1.2.0", false},
                                           VersionCase{"single_number_against_three", "2", "1.9.9", true},
                                           VersionCase{"fourth_part_ignored", "1.2.3.9", "1.2.3", false},
                                           VersionCase{"letters_count_as_zero", "1.2.x", "1.2.0", false},
                                           VersionCase{"letters_in_current_count_as_zero", "1.2.1", "1.2.1b", true},
                                           VersionCase{"unknown_current_is_zero", "0.0.1", "unknown", true},
                                           VersionCase{"zero_against_unknown", "0.0.0", "unknown", false},
                                           VersionCase{"white_space_and_sign_allowed", " 1 .+2. 3", "1.2.2", true},
                                           VersionCase{"negative_part", "1.-1.0", "1.0.0", false},
                                           VersionCase{"empty_piece_counts_as_part", "1..5", "1.0.4", true},
                                           VersionCase{"beyond_int32_is_zero", "1.2147483648.0", "1.1.0", false},
                                           VersionCase{"int32_max_is_read", "1.2147483647.0", "1.1.0", true},
                                           VersionCase{"inner_blank_is_unreadable", "1.2 0.0", "1.1.0", false},
                                           VersionCase{"equal_is_not_newer", "0.3.0", "0.3.0", false}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace Quorvelle::App::Services
