// The main window's layout over the real view model: geometry, the named
// elements, and the splitters at start.
#include <gtest/gtest.h>

#include "app/Views/tests/support/main_window_fixture.h"

namespace Quorvelle::App::Views {
namespace {

using Testing::MainWindowTest;

TEST_F(MainWindowTest, OpensAt1080By720WithItsMinimumAndNamedElements) {
  Open();
  EXPECT_EQ(Window().title(), "Quorvelle");
  EXPECT_EQ(Window().size(), QSize(1080, 720));
  EXPECT_EQ(Window().minimumSize(), QSize(720, 480));
  EXPECT_FALSE(Window().icon().isNull());
  EXPECT_EQ(Window().icon().availableSizes().value(0), QSize(64, 64));
  for (const char* name : {"Acrylic", "ServerTree", "ChatTabs", "ChatScroll", "ChatLines", "ChatInput"}) {
    EXPECT_TRUE(Named(name)) << name;
  }
}

}  // namespace
}  // namespace Quorvelle::App::Views
