/*
 * Strips the option from argv, then walks every registered test and joins those whose source file
 * name matches into a GoogleTest filter.
 */
#include "tests/support/tests_of_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace qv::test {

bool SelectTestsOfFile(int& argc, char** argv) {
  constexpr std::string_view kOption = "--tests_of=";
  // Kept apart from file, so "--tests_of=" with no name still counts as asked and selects nothing.
  bool asked = false;
  std::string file;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with(kOption)) {
      asked = true;
      file = arg.substr(kOption.size());
    } else {
      // Compacts in place: kept never passes i, so no unread argument is overwritten.
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  argv[argc] = nullptr;
  if (!asked) return true;

  std::string filter;
  const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
  for (int s = 0; s < unit.total_test_suite_count(); ++s) {
    const ::testing::TestSuite& suite = *unit.GetTestSuite(s);
    for (int t = 0; t < suite.total_test_count(); ++t) {
      const ::testing::TestInfo& info = *suite.GetTestInfo(t);
      // Only the last path component is compared: "a_test.cpp" matches a test compiled from
      // "tests/a_test.cpp".
      if (std::filesystem::path(info.file()).filename() != file) continue;
      // A colon separates patterns, as in "Suite.A:Suite.B".
      if (!filter.empty()) filter += ':';
      filter += std::string(info.test_suite_name()) + '.' + info.name();
    }
  }
  if (filter.empty()) {
    std::fprintf(stderr, "%s: no test of this program is written in \"%s\"\n", argv[0], file.c_str());
    return false;
  }
  GTEST_FLAG_SET(filter, filter);
  return true;
}

}  // namespace qv::test
