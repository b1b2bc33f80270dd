// The repaint wait a start leaves: none unless the user chose one, whose
// choice (even an empty one, Qt's default) stands.
#include <gtest/gtest.h>

#include <QByteArray>
#include <optional>

#include "app/Startup/RepaintWait.h"

namespace Quorvelle::App::Startup {
namespace {

constexpr const char* kVariable = "QT_QPA_UPDATE_IDLE_TIME";

// In users, nullopt means the variable is absent, while an empty array means it is set to nothing;
// the two rows expect different results.
struct WaitCase {
  const char* name;
  std::optional<QByteArray> users;
  QByteArray expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of its
// bytes.
void PrintTo(const WaitCase& row, std::ostream* os) { *os << row.name; }

class RepaintWaitTest : public ::testing::TestWithParam<WaitCase> {
 protected:
  // qgetenv gives an empty array for an unset variable too, so presence is asked separately;
  // otherwise the destructor would leave an empty variable where there was none.
  RepaintWaitTest() : saved_(qEnvironmentVariableIsSet(kVariable) ? std::optional(qgetenv(kVariable)) : std::nullopt) {}
  ~RepaintWaitTest() override { Restore(saved_); }

  static void Restore(const std::optional<QByteArray>& value) {
    if (value) {
      qputenv(kVariable, *value);
    } else {
      qunsetenv(kVariable);
    }
  }

 private:
  std::optional<QByteArray> saved_;
};

TEST_P(RepaintWaitTest, LeavesTheUsersChoiceElseNoWait) {
  Restore(GetParam().users);
  PaintWithoutWaiting();
  // Without this check the users_empty_value row would also pass if the variable had been removed.
  ASSERT_TRUE(qEnvironmentVariableIsSet(kVariable));
  EXPECT_EQ(qgetenv(kVariable), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, RepaintWaitTest,
                         ::testing::Values(WaitCase{"unset", std::nullopt, "0"},
                                           WaitCase{"users_longer_wait", QByteArray("16"), "16"},
                                           WaitCase{"users_default_wait", QByteArray("5"), "5"},
                                           WaitCase{"users_empty_value", QByteArray(""), ""}),
                         [](const ::testing::TestParamInfo<WaitCase>& row) { return row.param.name; });

}  // namespace
}  // namespace Quorvelle::App::Startup
