// Runs GoogleTest inside a QGuiApplication, so tests can use event loops,
// timers, sockets and item models. The platform defaults to offscreen.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include "tests/support/tests_of_file.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM",
          qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
  // A critical message is a fault of the program (a view model notifying a
  // property it does not have): the test stops where it happened.
  qputenv("QT_FATAL_CRITICALS", "1");
  ::testing::InitGoogleTest(&argc, argv);
  if (!qv::test::SelectTestsOfFile(argc, argv)) return 2;
  QGuiApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
