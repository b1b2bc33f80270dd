// The rows the server tree shows against the view model's tree, after every
// pump tick of scripted and random sequences of joins, leaves, moves, user
// lists and the user's own collapsing and expanding: each node shows once,
// at its depth, with the right expander, no empty rows are left behind, and
// Qt has nothing to warn about.
#include <gtest/gtest.h>

#include <QtQuickTest/quicktest.h>
#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "app/Views/tests/support/main_window_fixture.h"
#include "app/Views/tests/support/warning_recorder.h"

namespace Quorvelle::App::Views {
namespace {

using Testing::MainWindowTest;
using Testing::VisitItems;
using Testing::WarningRecorder;

const QString kExpanded = QStringLiteral("\u25BE");
const QString kCollapsed = QStringLiteral("\u25B8");

// One tick: events queued for one pump, after the user's clicks on
// expanders ("collapse Lobby", "expand Lobby") that come first.
struct Tick {
  std::vector<std::string> clicks;
  std::vector<std::string> events;
};

struct Sequence {
  const char* name;
  std::vector<Tick> ticks;
};

Tick Events(std::vector<std::string> events) { return Tick{{}, std::move(events)}; }
Tick ExpanderClick(std::string click) { return Tick{{std::move(click)}, {}}; }

class ServerTreeRowsTest : public MainWindowTest {
 protected:
  // Connected in Lobby (10) with Echo (2), beside Music (11) and the empty
  // Meeting room (12) with room for 8.
  void SetUp() override {
    Open();
    h_.Connected();
    h_.Handle({"channellist cid=10 name=Lobby|cid=11 name=Music|cid=12 name=Meeting\\sroom max_users=8"});
    Settle();
    ASSERT_EQ(Shown(), Expected());
    // What the window printed while it opened is not the tree's.
    warnings_.Take();
  }

  // Lets the view lay out what the model changed, delegates included.
  void Settle() {
    ASSERT_TRUE(QQuickTest::qWaitForPolish(&Window()));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  static QString RowText(int depth, const QString& expander, const QString& name) {
    return QStringLiteral("%1:%2 %3").arg(depth).arg(expander.isEmpty() ? QStringLiteral(" ") : expander, name);
  }

  // The rows as the view shows them, top to bottom: depth, expander, name.
  QStringList Shown() {
    std::vector<std::pair<qreal, QString>> rows;
    VisitItems(Named("ServerTree"), [&](QQuickItem* item) {
      if (!item->isVisible() || !QByteArray(item->metaObject()->className()).startsWith("ServerTreeRow")) return;
      const QQuickItem* name = PartOf(item, "NodeName");
      rows.emplace_back(item->y(), RowText(item->property("depth").toInt(),
                                           PartOf(item, "Expander")->property("text").toString(),
                                           name ? name->property("text").toString() : QStringLiteral("(no name)")));
    });
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList texts;
    for (const auto& row : rows) texts << row.second;
    return texts;
  }

  // The rows the view model's tree asks for: a node's children show while
  // it is expanded.
  QStringList Expected() {
    QStringList texts;
    const std::function<void(const Models::TreeNodeList&, int)> walk = [&](const Models::TreeNodeList& list,
                                                                            int depth) {
      for (const auto& node : list.Items()) {
        const bool has_children = node->Children().Count() > 0;
        texts << RowText(depth, has_children ? (node->IsExpanded() ? kExpanded : kCollapsed) : QString(),
                         node->DisplayName());
        if (has_children && node->IsExpanded()) walk(node->Children(), depth + 1);
      }
    };
    walk(vm_->Tree(), 0);
    return texts;
  }

  Models::ChannelNode* ChannelNamed(const QString& name) {
    for (const auto& channel : vm_->Channels().Values()) {
      if (channel->DisplayName() == name) return channel.get();
    }
    ADD_FAILURE() << "no channel " << name.toStdString();
    return nullptr;
  }

  // Clicks the expander of the row showing this name.
  void ClickExpander(const QString& name) {
    QQuickItem* found = nullptr;
    VisitItems(Named("ServerTree"), [&](QQuickItem* item) {
      if (found || !item->isVisible() || !QByteArray(item->metaObject()->className()).startsWith("ServerTreeRow")) {
        return;
      }
      const QQuickItem* label = PartOf(item, "NodeName");
      if (label && label->property("text").toString() == name) found = item;
    });
    ASSERT_TRUE(found) << name.toStdString();
    Testing::ClickAt(Window(), *PartOf(found, "Expander"));
  }

  // Runs the ticks, comparing the shown rows with the model after each.
  void Run(const std::vector<Tick>& ticks, const std::string& label) {
    for (size_t i = 0; i < ticks.size(); ++i) {
      const Tick& tick = ticks[i];
      for (const auto& click : tick.clicks) {
        const auto space = click.find(' ');
        const QString name = QString::fromStdString(click.substr(space + 1));
        ClickExpander(name);
        if (HasFatalFailure()) return;
        const Models::ChannelNode* channel = ChannelNamed(name);
        ASSERT_TRUE(channel);
        ASSERT_EQ(channel->IsExpanded(), click.substr(0, space) == "expand") << label << ", tick " << i << ": " << click;
        Settle();
      }
      for (const auto& event : tick.events) Interop::Testing::Fake().events.push_back(event);
      vm_->Pump();
      Settle();
      ASSERT_EQ(Shown(), Expected()) << label << ", after tick " << i;
      const QStringList warnings = warnings_.Take();
      ASSERT_TRUE(warnings.isEmpty()) << label << ", after tick " << i << ": " << warnings.join('\n').toStdString();
    }
  }

  WarningRecorder warnings_;
};

TEST_F(ServerTreeRowsTest, EveryTickShowsTheModelsTreeOnce) {
  const std::vector<Sequence> sequences = {
      {"a join into an empty channel",
       {Events({"userjoined clid=3 name=bob cid=12 uid=bob"}), Events({"userjoined clid=4 name=carol cid=12 uid=c"}),
        Events({"userleft clid=3"}), Events({"userleft clid=4"})}},
      {"a move out that leaves a channel empty",
       {Events({"usermoved clid=2 cid=11"}), Events({"usermoved clid=2 cid=10"}), Events({"usermoved clid=1 cid=11"}),
        Events({"usermoved clid=1 cid=10"})}},
      {"moves between two channels back and forth",
       {Events({"usermoved clid=2 cid=12"}), Events({"usermoved clid=2 cid=10"}), Events({"usermoved clid=2 cid=12"}),
        Events({"usermoved clid=1 cid=12"}), Events({"usermoved clid=2 cid=10"}), Events({"usermoved clid=1 cid=10"}),
        Events({"usermoved clid=2 cid=12", "usermoved clid=2 cid=10", "usermoved clid=2 cid=12"}),
        Events({"usermoved clid=2 cid=10"})}},
      {"collapsing and expanding around a move",
       {Events({"userjoined clid=3 name=bob cid=12 uid=bob"}), ExpanderClick("collapse Meeting room"),
        Events({"usermoved clid=3 cid=10"}), Events({"usermoved clid=3 cid=12"}), ExpanderClick("expand Meeting room"),
        ExpanderClick("collapse Lobby"), Events({"usermoved clid=2 cid=12"}), Events({"usermoved clid=2 cid=10"}),
        ExpanderClick("expand Lobby"), Events({"usermoved clid=3 cid=11"}), Events({"userleft clid=3"})}},
      {"a user list that replaces everything",
       {Events({"userlist clid=1 name=me cid=12 uid=own-uid|clid=5 name=dora cid=11 uid=d|clid=6 name=eve cid=12 uid=e"}),
        Events({"userlist clid=1 name=me cid=10 uid=own-uid|clid=2 name=Echo cid=10 uid=echo-uid"}),
        Events({"userlist clid=1 name=me cid=11 uid=own-uid"}),
        Events({"userlist clid=1 name=me cid=10 uid=own-uid|clid=2 name=Echo cid=10 uid=echo-uid"})}},
  };
  for (const auto& sequence : sequences) {
    SCOPED_TRACE(sequence.name);
    Run(sequence.ticks, sequence.name);
    if (HasFatalFailure()) return;
    // Each sequence leaves the room as it found it.
    EXPECT_EQ(h_.Tree(), "Room[Lobby[Echo,me],Music[],Meeting room[]]") << sequence.name;
  }
}

// Joins, leaves, moves, renames, user lists, channels coming and going and
// the user's clicks on expanders, a few to a tick, from a fixed seed.
std::vector<Tick> RandomTicks(unsigned seed, int count) {
  std::mt19937 random(seed);
  const auto pick = [&random](int below) { return static_cast<int>(random() % static_cast<unsigned>(below)); };
  const std::vector<std::string> channels = {"10", "11", "12", "13"};
  const std::vector<std::string> names = {"ann", "Bob", "cy", "Dee", "eli", "Fay"};
  std::vector<Tick> ticks;
  for (int t = 0; t < count; ++t) {
    Tick tick;
    const int events = 1 + pick(3);
    for (int e = 0; e < events; ++e) {
      const std::string clid = std::to_string(2 + pick(6));
      const std::string cid = channels[static_cast<size_t>(pick(4))];
      switch (pick(10)) {
        case 0:
        case 1:
          tick.events.push_back("userjoined clid=" + clid + " name=" + names[static_cast<size_t>(pick(6))] +
                                " cid=" + cid + " uid=u" + clid);
          break;
        case 2:
          tick.events.push_back("userleft clid=" + clid);
          break;
        case 3:
        case 4:
        case 5:
          tick.events.push_back("usermoved clid=" + clid + " cid=" + cid);
          break;
        case 6:
          tick.events.push_back("usermoved clid=1 cid=" + cid);
          break;
        case 7:
          tick.events.push_back("userupdated clid=" + clid + " name=" + names[static_cast<size_t>(pick(6))]);
          break;
        case 8: {
          std::string list = "userlist clid=1 name=me cid=" + channels[static_cast<size_t>(pick(3))] + " uid=own-uid";
          for (int id = 2; id <= 7; ++id) {
            if (pick(2) == 0) continue;
            list += "|clid=" + std::to_string(id) + " name=" + names[static_cast<size_t>(id - 2)] +
                    " cid=" + channels[static_cast<size_t>(pick(4))] + " uid=u" + std::to_string(id);
          }
          tick.events.push_back(list);
          break;
        }
        default:
          tick.events.push_back(pick(2) == 0 ? "channellist cid=10 name=Lobby|cid=11 name=Music|cid=12 name=Meeting"
                                             : "channellist cid=10 name=Lobby|cid=11 name=Music|cid=12 name=Meeting|"
                                               "cid=13 name=Attic");
          break;
      }
    }
    ticks.push_back(std::move(tick));
  }
  return ticks;
}

TEST_F(ServerTreeRowsTest, RandomTicksKeepTheShownRowsEqualToTheModel) {
  h_.Handle({"channellist cid=10 name=Lobby|cid=11 name=Music|cid=12 name=Meeting|cid=13 name=Attic"});
  Settle();
  warnings_.Take();
  std::mt19937 clicks(7);
  for (const unsigned seed : {1u, 2u, 3u}) {
    const std::vector<Tick> ticks = RandomTicks(seed, 80);
    for (size_t i = 0; i < ticks.size(); ++i) {
      Tick tick = ticks[i];
      // Now and then the user flips a channel that shows an expander.
      if (clicks() % 4 == 0) {
        for (const auto& channel : vm_->Channels().Values()) {
          if (channel->Children().Count() == 0 || clicks() % 2 == 0) continue;
          tick.clicks.push_back((channel->IsExpanded() ? "collapse " : "expand ") +
                                channel->DisplayName().toStdString());
          break;
        }
      }
      Run({tick}, "seed " + std::to_string(seed) + ", tick " + std::to_string(i));
      if (HasFatalFailure()) return;
    }
  }
}

}  // namespace
}  // namespace Quorvelle::App::Views
