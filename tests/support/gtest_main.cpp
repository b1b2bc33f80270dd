// GoogleTest main for the test programs that need no Qt application object.
#include <gtest/gtest.h>

#include "tests/support/tests_of_file.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!qv::test::SelectTestsOfFile(argc, argv)) return 2;
  return RUN_ALL_TESTS();
}
