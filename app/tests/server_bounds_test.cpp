// What a server can make the main view model hold and do, bounded: channel
// tabs, a tree whose roster lost events, channel lists longer than a tick,
// floods of moves and renames in a crowded channel, and ticks that change
// thousands of levels of a large tree.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <functional>
#include <vector>
#include <cstdio>
#include <string>

#include "app/Models/ObjectListModel.h"
#include "app/tests/support/view_model_harness.h"

namespace Quorvelle::App::ViewModels {
namespace {

using Interop::Testing::Fake;
using Testing::LineTexts;
using Testing::ViewModelHarness;

class ServerBoundsTest : public testing::Test {
 protected:
  // The channel list with ids first..last named "c<id>", the lobby (10)
  // and Music (11) among them when in range.
  static std::string Channels(int first, int last) {
    std::string text = "channellist";
    for (int id = first; id <= last; ++id) {
      text += (id == first ? " cid=" : "|cid=") + std::to_string(id) + " name=c" + std::to_string(id);
    }
    return text;
  }
  void Handle(const std::string& event) { h_.vm().Handle(Interop::QvCommand::Parse(QString::fromStdString(event))); }
  int ChannelTabs() {
    int count = 0;
    for (const auto& tab : h_.vm().Tabs().Items()) count += tab->Kind() == Models::ChatTab::kChannel ? 1 : 0;
    return count;
  }

  ViewModelHarness h_;
};

// --- Channel tabs ---------------------------------------------------------------

TEST_F(ServerBoundsTest, ChannelTabsStayBoundedAndTheOwnChannelAlwaysHasItsTab) {
  auto& vm = h_.Make();
  h_.Connected();
  Handle(Channels(10, 400));
  for (int cid = 100; cid <= 400; ++cid) {
    Handle("usermoved clid=1 cid=" + std::to_string(cid));
    ASSERT_EQ(vm.ActiveTab()->Title(), QString("c%1").arg(cid));
    ASSERT_EQ(vm.ActiveTab()->ChannelId, static_cast<uint64_t>(cid));
  }
  EXPECT_EQ(ChannelTabs(), ChatTabRouting::kMaxChannelTabs);

  // Lines for channels with a tab go there; the others to the server tab,
  // marked with the channel's name, and they open no tab.
  const auto before = h_.ServerLines().size();
  for (int cid = 100; cid <= 400; ++cid) {
    Handle("chat scope=2 cid=" + std::to_string(cid) + " from=T fromuid=t msg=line" + std::to_string(cid));
  }
  EXPECT_EQ(ChannelTabs(), ChatTabRouting::kMaxChannelTabs);
  EXPECT_EQ(LineTexts(*vm.TabForChannel(400, false)), QStringList({"<T> line400"}));
  EXPECT_EQ(vm.TabForChannel(100, false), nullptr);
  const QStringList server = h_.ServerLines().mid(before);
  ASSERT_EQ(server.size(), 301 - ChatTabRouting::kMaxChannelTabs);
  EXPECT_EQ(server.first(), "<T> [c100] line100");
  EXPECT_TRUE(vm.ServerTab().HasUnread());

  // History past the bound is marked the same way.
  Handle("history scope=2 cid=101|msg=old from=S");
  EXPECT_EQ(vm.TabForChannel(101, false), nullptr);
  EXPECT_TRUE(h_.ServerLines().contains("<S> [c101] old"));
}

// Rows the tab strip's model reports, counted row by row, and the active
// tab's notifications.
struct StripChanges {
  StripChanges(MainViewModel& vm, QAbstractItemModel* model)
      : inserted(model, &QAbstractItemModel::rowsInserted),
        removed(model, &QAbstractItemModel::rowsRemoved),
        activated(&vm, &MainViewModel::ActiveTabChanged) {}
  static int Rows(const QSignalSpy& spy) {
    int rows = 0;
    for (const auto& change : spy) rows += change.at(2).toInt() - change.at(1).toInt() + 1;
    return rows;
  }
  QSignalSpy inserted;
  QSignalSpy removed;
  QSignalSpy activated;
};

// The strip shows what the tabs are, in their order.
QList<QObject*> ShownTabs(QAbstractItemModel* model) {
  QList<QObject*> shown;
  for (int row = 0; row < model->rowCount(); ++row) {
    shown << model->index(row, 0).data(Models::ObjectListModel::ObjectRole).value<QObject*>();
  }
  return shown;
}
QList<QObject*> Tabs(MainViewModel& vm) {
  QList<QObject*> tabs;
  for (const auto& tab : vm.Tabs().Items()) tabs << tab.get();
  return tabs;
}

// A tick of own moves through more channels than the strip holds tells the
// strip only the tick's outcome: the tabs that differ at its end and one
// active tab, however many tabs were made and dropped within it. Lines in
// the same tick still find the tabs as they are at that point.
TEST_F(ServerBoundsTest, ATickOfOwnMovesTellsTheStripOnlyItsOutcome) {
  auto& vm = h_.Make();
  h_.Connected();
  Handle(Channels(10, 400));
  for (int cid = 100; cid < 100 + ChatTabRouting::kMaxChannelTabs; ++cid)
    Handle("usermoved clid=1 cid=" + std::to_string(cid));
  StripChanges changes(vm, vm.TabsModel());

  for (int cid = 200; cid < 340; ++cid) Fake().events.push_back("usermoved clid=1 cid=" + std::to_string(cid));
  Fake().events.push_back("chat scope=2 cid=330 from=T fromuid=t msg=kept");
  Fake().events.push_back("chat scope=2 cid=200 from=T fromuid=t msg=dropped");
  vm.Pump();
  ASSERT_TRUE(Fake().events.empty());
  EXPECT_EQ(StripChanges::Rows(changes.inserted), ChatTabRouting::kMaxChannelTabs);
  EXPECT_EQ(StripChanges::Rows(changes.removed), ChatTabRouting::kMaxChannelTabs);
  EXPECT_EQ(changes.activated.count(), 1);
  EXPECT_EQ(ShownTabs(vm.TabsModel()), Tabs(vm));
  EXPECT_EQ(vm.property("ActiveTab").value<QObject*>(), vm.ActiveTab());
  EXPECT_EQ(vm.ActiveTab()->Title(), "c339");
  EXPECT_EQ(ChannelTabs(), ChatTabRouting::kMaxChannelTabs);
  EXPECT_EQ(LineTexts(*vm.TabForChannel(330, false)), QStringList({"<T> kept"}));
  EXPECT_EQ(vm.TabForChannel(200, false), nullptr);
  EXPECT_EQ(h_.ServerLines().last(), "<T> [c200] dropped");

  // One move a tick is one tab in, the oldest out, and the new one active.
  changes.inserted.clear();
  changes.removed.clear();
  changes.activated.clear();
  Fake().events.push_back("usermoved clid=1 cid=400");
  vm.Pump();
  EXPECT_EQ(StripChanges::Rows(changes.inserted), 1);
  EXPECT_EQ(StripChanges::Rows(changes.removed), 1);
  EXPECT_EQ(changes.activated.count(), 1);
  EXPECT_EQ(ShownTabs(vm.TabsModel()), Tabs(vm));
  EXPECT_EQ(vm.property("ActiveTab").value<QObject*>(), vm.TabForChannel(400, false).get());
}

// A reader hears the lines of the tab shown: a tick that takes the user into
// a channel and brings a line there shows the channel's tab before the line
// goes in.
TEST_F(ServerBoundsTest, ATickShowsItsActiveTabBeforeItsLinesGoIn) {
  auto& vm = h_.Make();
  h_.Connected();
  Handle(Channels(10, 20));
  int lines_when_shown = -1;
  QObject::connect(&vm, &MainViewModel::ActiveTabChanged, &vm, [&vm, &lines_when_shown] {
    auto* shown = vm.property("ActiveTab").value<Models::ChatTab*>();
    if (shown != nullptr) lines_when_shown = shown->LinesModel()->rowCount();
  });
  Fake().events = {"usermoved clid=1 cid=15", "chat scope=2 cid=15 from=T fromuid=t msg=hello"};
  vm.Pump();
  ASSERT_EQ(vm.property("ActiveTab").value<QObject*>(), vm.TabForChannel(15, false).get());
  EXPECT_EQ(lines_when_shown, 0);
  EXPECT_EQ(LineTexts(*vm.TabForChannel(15, false)), QStringList({"<T> hello"}));
}

// --- A roster that lost events ------------------------------------------------

TEST_F(ServerBoundsTest, LostEventsMarkTheServerRowUntilTheNextWholeUserList) {
  auto& vm = h_.Make();
  h_.Connected();
  EXPECT_EQ(vm.ServerRoot().RosterNotice(), "");
  Handle("notifyeventslost count=12");
  EXPECT_EQ(vm.ServerRoot().RosterNotice(), "[user list may be out of date]");
  // Joins and leaves do not make the roster whole again.
  Handle("userjoined clid=3 name=x cid=10");
  Handle("userleft clid=3");
  EXPECT_EQ(vm.ServerRoot().RosterNotice(), "[user list may be out of date]");
  Handle("userlist clid=1 name=me cid=10 uid=own-uid|clid=2 name=Echo cid=10 uid=echo-uid|clid=4 name=y cid=11");
  EXPECT_EQ(vm.ServerRoot().RosterNotice(), "");

  // A new session starts whole.
  Handle("notifyeventslost count=1");
  Handle("notifyconnectstatus status=0");
  EXPECT_EQ(vm.ServerRoot().RosterNotice(), "");
}

// --- Channel lists longer than a tick ---------------------------------------------

// Row changes and name changes the tree model reports.
struct ModelChanges {
  explicit ModelChanges(QAbstractItemModel* model)
      : inserted(model, &QAbstractItemModel::rowsInserted),
        removed(model, &QAbstractItemModel::rowsRemoved),
        renamed(model, &QAbstractItemModel::dataChanged) {}
  qsizetype Rows() const { return inserted.count() + removed.count(); }
  void Clear() {
    inserted.clear();
    removed.clear();
    renamed.clear();
  }
  QSignalSpy inserted;
  QSignalSpy removed;
  QSignalSpy renamed;
};

// Read 2000 rows a tick like a user list: listed channels show their keys
// as the list reaches them, new ones come at its end, and the events after
// it wait for that end.
TEST_F(ServerBoundsTest, AChannelListLongerThanATickIsReadOverTicksBeforeTheEventsAfterIt) {
  auto& vm = h_.Make();
  h_.Connected();
  const auto lobby = h_.ChannelById(10);
  ModelChanges changes(vm.TreeModel());
  Fake().events = {Channels(10, 5009), "notice msg=after"};

  vm.Pump();
  EXPECT_EQ(lobby->DisplayName(), "c10");
  EXPECT_EQ(vm.Channels().Count(), 2);
  EXPECT_EQ(vm.Tree().At(0)->Children().Count(), 2);
  EXPECT_EQ(Fake().events.size(), 1u);
  vm.Pump();
  EXPECT_EQ(vm.Channels().Count(), 2);
  EXPECT_EQ(Fake().events.size(), 1u);

  vm.Pump();
  EXPECT_EQ(vm.Channels().Count(), 5000);
  EXPECT_EQ(h_.ChannelById(10), lobby);
  EXPECT_EQ(h_.ServerLines().last(), "* after");
  // The new channel rows arrive in runs, a bounded number a tick.
  int ticks = 1;
  for (; vm.Settling() && ticks < 100; ++ticks) {
    EXPECT_LE(changes.inserted.count(), 2);
    EXPECT_LT(vm.Tree().At(0)->Children().Count(), 5000);
    changes.Clear();
    vm.Pump();
  }
  EXPECT_GT(ticks, 1);
  EXPECT_EQ(vm.Tree().At(0)->Children().Count(), 5000);
  EXPECT_EQ(vm.Tree().At(0)->Children().At(4999)->DisplayName(), "c5009");
  EXPECT_EQ(h_.ClientById(1)->ChannelId, 10u);
  EXPECT_EQ(lobby->Children().Count(), 2);
}

// Renaming every listed channel tells the views once per tick, not once per
// channel, and a channel left out goes with its tab.
TEST_F(ServerBoundsTest, AChannelListRenamingThousandsTellsTheViewsOnceATick) {
  auto& vm = h_.Make();
  h_.Connected();
  Fake().events = {Channels(10, 1509)};
  while (!Fake().events.empty() || vm.Settling()) vm.Pump();
  ModelChanges changes(vm.TreeModel());
  std::string renamed = "channellist";
  for (int id = 11; id <= 1509; ++id)
    renamed += (id == 11 ? " cid=" : "|cid=") + std::to_string(id) + " name=r" + std::to_string(id);
  Fake().events = {renamed};
  vm.Pump();
  EXPECT_EQ(h_.ChannelById(1509)->DisplayName(), "r1509");
  EXPECT_LE(changes.renamed.count(), 2);
  EXPECT_FALSE(h_.ChannelById(10));
  EXPECT_EQ(vm.TabForChannel(10, false), nullptr);
  EXPECT_EQ(vm.Tree().At(0)->Children().Count(), 1499);
}

// Dropping many thousand channels is spread over ticks like adding them:
// their rows leave a bounded number a tick, before any row goes in.
TEST_F(ServerBoundsTest, AChannelListDroppingThousandsTakesTheirRowsOutOverTicks) {
  auto& vm = h_.Make();
  h_.Connected();
  Fake().events = {Channels(10, 15009)};
  while (!Fake().events.empty() || vm.Settling()) vm.Pump();
  ASSERT_EQ(vm.Tree().At(0)->Children().Count(), 15000);
  ModelChanges changes(vm.TreeModel());
  const auto removed_rows = [&changes] {
    int rows = 0;
    for (const auto& removal : std::as_const(changes.removed)) rows += removal.at(2).toInt() - removal.at(1).toInt() + 1;
    return rows;
  };

  Fake().events = {"channellist cid=10 name=Lobby|cid=11 name=Music|cid=16000 name=New"};
  int ticks = 0;
  int removed = 0;
  do {
    changes.Clear();
    vm.Pump();
    ++ticks;
    EXPECT_LE(removed_rows(), ServerTreeState::kRowsPerRebuild);
    removed += removed_rows();
    if (vm.Tree().At(0)->Children().Count() > 3) {
      EXPECT_EQ(changes.inserted.count(), 0);
    }
  } while (vm.Settling() && ticks < 100);
  EXPECT_GT(ticks, 1);
  EXPECT_EQ(removed, 14998);
  QStringList shown;
  for (const auto& row : vm.Tree().At(0)->Children().Items()) shown << row->DisplayName();
  EXPECT_EQ(shown, QStringList({"Lobby", "Music", "New"}));
  EXPECT_EQ(h_.ClientById(1)->ChannelId, 10u);
  EXPECT_EQ(h_.ChannelById(10)->Children().Count(), 2);
}

// --- Moves and renames in a crowded channel ---------------------------------------

// Names that sort as their numbers do and do not arrive in that order.
std::string NameOf(int id) {
  char name[16];
  std::snprintf(name, sizeof name, "n%06d", id * 7919 % 100003);
  return name;
}

TEST_F(ServerBoundsTest, MovesAndRenamesInACrowdedChannelChangeFewRowsATickAndEndInOrder) {
  auto& vm = h_.Make();
  h_.Connected();
  constexpr int kUsers = 1900;
  std::string list = "userlist clid=1 name=me cid=10 uid=own-uid";
  for (int id = 3; id < 3 + kUsers; ++id) list += "|clid=" + std::to_string(id) + " name=" + NameOf(id) + " cid=10";
  Fake().events = {list};
  vm.Pump();
  ASSERT_EQ(h_.ChannelById(10)->Children().Count(), kUsers + 1);
  ModelChanges changes(vm.TreeModel());

  // Echo was left out of the list. Every user renamed, then every other one moved: each tick's events reach
  // the views in a bounded number of row changes.
  for (int id = 3; id < 3 + kUsers; ++id) {
    Fake().events.push_back("userupdated clid=" + std::to_string(id) + " name=" + NameOf(id + 1));
  }
  for (int id = 3; id < 3 + kUsers; id += 2)
    Fake().events.push_back("usermoved clid=" + std::to_string(id) + " cid=11");
  while (!Fake().events.empty()) {
    changes.Clear();
    vm.Pump();
    ASSERT_LE(changes.Rows(), 8) << Fake().events.size() << " events left";
  }
  vm.Pump();

  // The same order a rebuild from scratch gives: by name.
  const auto names = [](const Models::TreeNodeList& rows) {
    QStringList shown;
    for (const auto& row : rows.Items()) shown << row->DisplayName();
    return shown;
  };
  QStringList lobby = {"me"};
  QStringList music;
  for (int id = 3; id < 3 + kUsers; ++id) (id % 2 == 1 ? music : lobby) << QString::fromStdString(NameOf(id + 1));
  lobby.sort(Qt::CaseInsensitive);
  music.sort(Qt::CaseInsensitive);
  EXPECT_EQ(names(h_.ChannelById(10)->Children()), lobby);
  EXPECT_EQ(names(h_.ChannelById(11)->Children()), music);
  EXPECT_EQ(h_.ChannelById(11)->ClientCount(), music.size());
}

// --- Ticks that change thousands of levels -----------------------------------------

constexpr int kManyChannels = 5000;
constexpr int kScattered = 2000;

// kScattered users from id 3 on, each in a channel of 10..10+kManyChannels-1
// picked by the seed; the own client stays in the lobby.
std::string ScatteredUsers(int seed) {
  std::string list = "userlist clid=1 name=me cid=10 uid=own-uid";
  for (int id = 3; id < 3 + kScattered; ++id) {
    list += "|clid=" + std::to_string(id) + " name=" + NameOf(id) +
            " cid=" + std::to_string(10 + (id * 7919 + seed * 104729) % kManyChannels);
  }
  return list;
}

std::vector<std::string> ScatteredMoves(int seed) {
  std::vector<std::string> moves;
  for (int id = 3; id < 3 + kScattered; ++id) {
    moves.push_back("usermoved clid=" + std::to_string(id) +
                    " cid=" + std::to_string(10 + (id * 104729 + seed * 7919) % kManyChannels));
  }
  return moves;
}

// A view walks all the rows it holds for each row change it is told, so a
// tick that re-places thousands of people over thousands of channels tells
// a bounded number of changes, or one reset, and the tree ends whole.
TEST_F(ServerBoundsTest, ATickChangingThousandsOfLevelsMakesViewsWalkABoundedNumberOfRows) {
  struct Load {
    const char* name;
    std::vector<std::string> events;
  };
  const std::string all_channels = Channels(10, 9 + kManyChannels);
  const std::string one_channel = "channellist cid=10 name=Lobby";
  std::vector<std::string> moves = ScatteredMoves(1);
  const std::vector<std::string> more_moves = ScatteredMoves(2);
  moves.insert(moves.end(), more_moves.begin(), more_moves.end());
  const Load loads[] = {
      {"user lists placing everyone elsewhere", {ScatteredUsers(1), ScatteredUsers(2), ScatteredUsers(3)}},
      {"the channel list switching between thousands and one",
       {one_channel, all_channels, one_channel, all_channels}},
      {"moves scattered over the tree", moves},
  };
  for (const Load& load : loads) {
    SCOPED_TRACE(load.name);
    // A view model of its own for each load.
    auto& vm = h_.Make();
    h_.Connected();
    Fake().events = {all_channels, ScatteredUsers(0)};
    while (!Fake().events.empty() || vm.Settling()) vm.Pump();
    ASSERT_EQ(vm.Clients().Count(), kScattered + 1);
    QAbstractItemModelTester tester(vm.TreeModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    ModelChanges changes(vm.TreeModel());
    QSignalSpy resets(vm.TreeModel(), &QAbstractItemModel::modelReset);

    Fake().events.assign(load.events.begin(), load.events.end());
    int ticks = 0;
    qsizetype most_changes = 0;
    qsizetype most_resets = 0;
    do {
      changes.Clear();
      resets.clear();
      vm.Pump();
      ++ticks;
      most_changes = std::max(most_changes, changes.Rows() + changes.renamed.count());
      most_resets = std::max(most_resets, resets.count());
    } while ((!Fake().events.empty() || vm.Settling()) && ticks < 1000);
    // Past the first change, each walks the whole tree at least.
    EXPECT_LE(most_changes, 1 + Models::TreeNodeModel::kRowWalksPerHold / kManyChannels);
    EXPECT_LE(most_resets, 1);

    // Every client shown where the server put it, and nowhere else.
    int shown = 0;
    for (const auto& channel : vm.Channels().Values()) {
      for (const auto& row : channel->Children().Items()) {
        const auto* client = qobject_cast<const Models::ClientNode*>(row.get());
        ASSERT_NE(client, nullptr);
        EXPECT_EQ(client->ChannelId, channel->Id());
        ++shown;
      }
    }
    int placed = 0;
    for (const auto& client : vm.Clients().Values()) placed += vm.Channels().Contains(client->ChannelId) ? 1 : 0;
    EXPECT_EQ(shown, placed);
    EXPECT_EQ(vm.Tree().At(0)->Children().Count(), vm.Channels().Count());
  }
}

// A tick with a few changes in a large tree is told row by row: the view
// keeps its expansion.
TEST_F(ServerBoundsTest, AFewMovesInALargeTreeAreToldRowByRow) {
  auto& vm = h_.Make();
  h_.Connected();
  Fake().events = {Channels(10, 9 + kManyChannels), ScatteredUsers(0)};
  while (!Fake().events.empty() || vm.Settling()) vm.Pump();
  ModelChanges changes(vm.TreeModel());
  QSignalSpy resets(vm.TreeModel(), &QAbstractItemModel::modelReset);
  Fake().events = {"usermoved clid=3 cid=11"};
  vm.Pump();
  EXPECT_EQ(resets.count(), 0);
  EXPECT_EQ(changes.inserted.count(), 1);
  EXPECT_EQ(changes.removed.count(), 1);
  EXPECT_EQ(h_.ClientById(3)->ContainingList(), &h_.ChannelById(11)->Children());
}

}  // namespace
}  // namespace Quorvelle::App::ViewModels
