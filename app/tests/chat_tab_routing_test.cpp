// The tab list behind the main view model, as far as the pump's hold goes:
// a tab taken out of the list during a held tick is let go with the others,
// its waiting lines in it, and is not held by later ticks.
#include <gtest/gtest.h>

#include <functional>

#include "app/ViewModels/ChatTabRouting.h"

namespace Quorvelle::App::ViewModels {
namespace {

using Models::ChatTab;

QSharedPointer<ChatTab> ChannelTab(uint64_t id) {
  auto tab = QSharedPointer<ChatTab>::create(ChatTab::kChannel);
  tab->ChannelId = id;
  return tab;
}

TEST(ChatTabRoutingTest, ATabRemovedDuringAHeldTickIsNotLeftHeld) {
  struct Row {
    const char* name;
    std::function<void(ChatTabRouting&)> remove;
  };
  const Row rows[] = {
      {"its channel went away", [](ChatTabRouting& tabs) { EXPECT_TRUE(tabs.RemoveChannelTab(7)); }},
      {"the connection was reset", [](ChatTabRouting& tabs) { tabs.RemoveAllButServer(); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ChatTabRouting tabs;
    const auto before = ChannelTab(7);
    tabs.Add(before);
    tabs.Hold();
    // Made during the tick: held like the ones listed when it began.
    const auto during = ChannelTab(8);
    tabs.Add(during);
    before->AddSystem(QStringLiteral("first"));
    during->AddSystem(QStringLiteral("second"));
    EXPECT_EQ(before->Lines().Count(), 0);
    row.remove(tabs);
    tabs.Release();
    // RemoveChannelTab(7) leaves tab 8 listed: released with the list.
    EXPECT_EQ(before->Lines().Count(), 1);
    EXPECT_EQ(during->Lines().Count(), 1);
    // Nothing holds it any more: a line goes in at once.
    before->AddSystem(QStringLiteral("after the tick"));
    EXPECT_EQ(before->Lines().Count(), 2);
  }
}

}  // namespace
}  // namespace Quorvelle::App::ViewModels
