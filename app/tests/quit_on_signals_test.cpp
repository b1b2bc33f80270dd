// SIGTERM and SIGINT end the running event loop through the ordinary quit,
// so the application's aboutToQuit hook (the shutdown) runs.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <csignal>

#include "app/Startup/QuitOnSignals.h"

namespace {

using Quorvelle::App::Startup::QuitOnSignals;

TEST(QuitOnSignalsTest, EachSignalQuitsTheEventLoopThroughAboutToQuit) {
  for (const int number : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(number);
    QuitOnSignals quit;
    ASSERT_TRUE(quit.Active());
    std::vector<int> received;
    int aboutToQuit = 0;
    QObject::connect(&quit, &QuitOnSignals::SignalReceived, [&](int n) { received.push_back(n); });
    const auto hook = QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&] { ++aboutToQuit; });
    QTimer::singleShot(0, [number] { std::raise(number); });
    // A guard, never reached when the signal works: the loop would end with 7.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(7); });
    guard.start(10000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
    QObject::disconnect(hook);
    EXPECT_EQ(received, std::vector<int>{number});
    EXPECT_EQ(aboutToQuit, 1);
  }
}

TEST(QuitOnSignalsTest, TheEarlierHandlersComeBackWhenItGoes) {
  struct sigaction before {};
  ::sigaction(SIGTERM, nullptr, &before);
  {
    QuitOnSignals quit;
    struct sigaction during {};
    ::sigaction(SIGTERM, nullptr, &during);
    EXPECT_NE(during.sa_handler, before.sa_handler);
  }
  struct sigaction after {};
  ::sigaction(SIGTERM, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

}  // namespace
