// The view model's tree and tab models as views see them: checked by
// QAbstractItemModelTester through joins, leaves, moves, lists and resets;
// few row changes per rebuild; the once-per-tick rebuild against one per
// event over the same recorded and generated event sequences; and removals
// while the selection, the active tab and views still point at the objects.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QSignalSpy>
#include <random>
#include <string>
#include <vector>

#include "app/tests/support/view_model_harness.h"

namespace Quorvelle::App::ViewModels {
namespace {

using Interop::Testing::Fake;
using Testing::LineTexts;
using Testing::TreeText;
using Testing::ViewModelHarness;

// The tree as the model shows it, in the form of TreeText.
QString ModelText(const QAbstractItemModel& model, const QModelIndex& parent = QModelIndex()) {
  QStringList parts;
  for (int row = 0; row < model.rowCount(parent); ++row) {
    const QModelIndex at = model.index(row, 0, parent);
    QString part = at.data().toString();
    // Rows other than clients get brackets even when they have no children, so an empty channel
    // reads "Music[]" and cannot be mistaken for a client called Music.
    if (at.data(Models::TreeNodeModel::KindRole).toString() != "client") part += u'[' + ModelText(model, at) + u']';
    parts << part;
  }
  return parts.join(u',');
}

// Reads the tab headers through the model's display data, for comparison with the headers the
// harness takes from the tabs themselves.
QStringList TabModelTexts(const QAbstractItemModel& model) {
  QStringList headers;
  for (int row = 0; row < model.rowCount(); ++row) headers << model.index(row, 0).data().toString();
  return headers;
}

// Member order matters: h_ has to exist before its Make() supplies vm_, and the testers and the
// spy take their models from vm_. They are attached before a test sends its first event, so they
// see every row change the test causes.
class ViewModelTreeTest : public testing::Test {
 protected:
  ViewModelTreeTest() : vm_(h_.Make()) {}

  ViewModelHarness h_;
  MainViewModel& vm_;
  // Fatal mode stops the program at the first broken model rule, while the call that broke it is
  // still on the stack.
  QAbstractItemModelTester tree_tester_{vm_.TreeModel(), QAbstractItemModelTester::FailureReportingMode::Fatal};
  QAbstractItemModelTester tabs_tester_{vm_.TabsModel(), QAbstractItemModelTester::FailureReportingMode::Fatal};
  QSignalSpy tree_resets_{vm_.TreeModel(), &QAbstractItemModel::modelReset};
};

TEST_F(ViewModelTreeTest, TheModelsFollowEveryChangeWithoutAReset) {
  // The server tab's lines are a third model that grows during these events, so it gets a tester
  // of its own.
  QAbstractItemModelTester lines_tester(vm_.ServerTab().LinesModel(),
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
  // Compares the harness's tree with the expected text, then the model with the harness's tree,
  // which tells a wrong tree from a model that failed to follow a right one.
  const auto check = [this](const char* tree) {
    EXPECT_EQ(h_.Tree(), QString::fromUtf8(tree));
    EXPECT_EQ(ModelText(*vm_.TreeModel()), h_.Tree());
    EXPECT_EQ(TabModelTexts(*vm_.TabsModel()), h_.TabHeaders());
  };
  h_.Connected();
  check("Room[Lobby[Echo,me],Music[]]");
  // A persistent index follows its row through inserts, removals and moves but is lost in a reset,
  // so its staying valid shows that the Lobby row itself was kept.
  const QPersistentModelIndex lobby = vm_.TreeModel()->IndexOf(h_.ChannelById(10).get());
  h_.Handle({"userjoined clid=3 name=Ann cid=11", "userjoined clid=4 name=bob cid=10", "userleft clid=2"});
  check("Room[Lobby[bob,me],Music[Ann]]");
  // Channel 99 is not in the list, so Ann has no place in the tree until something moves her to a
  // listed channel.
  h_.Handle({"usermoved clid=4 cid=11", "usermoved clid=3 cid=99", "userupdated clid=1 name=aaa"});
  check("Room[Lobby[aaa],Music[bob]]");  // renamed in place, sorted at the next rebuild
  h_.Handle({"userjoined clid=5 name=Cy cid=10"});
  check("Room[Lobby[aaa,Cy],Music[bob]]");
  // Music is missing from the new list and goes, taking bob's row with it. Quiet is listed first
  // but shown second, so rows do not follow the order of the list.
  h_.Handle({"channellist cid=12 name=Quiet|cid=10 name=Lobby", "chat scope=2 cid=12 msg=x fromuid=u"});
  check("Room[Lobby[aaa,Cy],Quiet[]]");
  EXPECT_TRUE(lobby.isValid());
  EXPECT_EQ(lobby.data().toString(), "Lobby");
  // A user list replaces the clients as a whole: Cy leaves for being absent, and client 1 comes
  // back under the listed name in the listed channel.
  h_.Handle({"userlist clid=1 name=me cid=12|clid=7 name=Zed cid=12"});
  check("Room[Lobby[],Quiet[me,Zed]]");
  h_.Handle({"kicked reason=bye", "notifyconnectstatus status=0"});
  check("");
  // The row was removed for good, so the index must not come back to life when a new Lobby appears
  // after reconnecting.
  EXPECT_FALSE(lobby.isValid());
  h_.Connected();
  check("Room[Lobby[Echo,me],Music[]]");
  // Emptying and refilling the tree went through row removals and inserts too.
  EXPECT_EQ(tree_resets_.count(), 0);
}

TEST_F(ViewModelTreeTest, ARebuildChangesOnlyTheRowsThatMoved) {
  QString list = QStringLiteral("userlist");
  for (int i = 1; i <= 500; ++i)
    list += QStringLiteral("|clid=%1 name=n%2 cid=10").arg(i).arg(i, 4, 10, QLatin1Char('0'));
  h_.Handle({"channellist cid=10 name=Lobby|cid=11 name=Music"});
  vm_.Handle(Interop::QvCommand::Parse(list));
  QSignalSpy inserted(vm_.TreeModel(), &QAbstractItemModel::rowsInserted);
  QSignalSpy removed(vm_.TreeModel(), &QAbstractItemModel::rowsRemoved);

  // The new name sorts between n0250 and n0251, so a single row in the middle has to appear and no
  // other may move.
  h_.Handle({"userjoined clid=900 name=n0250x cid=10"});
  EXPECT_EQ(inserted.count(), 1);
  EXPECT_EQ(removed.count(), 0);
  // Argument 1 of rowsInserted is the first new row. Rows count from zero, so n0001 is row 0,
  // n0250 is row 249 and the newcomer is row 250.
  EXPECT_EQ(inserted.at(0).at(1).toInt(), 250);  // right after n0250

  // A rename shows at the next rebuild as one row leaving and coming back.
  h_.Handle({"userupdated clid=3 name=n9999", "usermoved clid=4 cid=10"});
  // The spies keep counting from the join above, so this means one more insert and the first
  // removal. Client 4 was in channel 10 already; its move changes no row and serves to bring on
  // the rebuild that sorts n9999 to the end.
  EXPECT_EQ(inserted.count(), 2);
  EXPECT_EQ(removed.count(), 1);
  EXPECT_EQ(h_.ChannelById(10)->Children().Items().last()->DisplayName(), "n9999");
  // 500 clients from the list and the one that joined; the rename must not change the number.
  EXPECT_EQ(h_.ChannelById(10)->ClientCount(), 501);
}

// "userlist clid=<first> name=<prefix><id> cid=10 <extra>|..." for ids
// first..last, the extra keys in row 0 only.
Interop::QvCommand UserList(int first, int last, const QString& prefix, const QString& row_zero_extra = {}) {
  QString list = QStringLiteral("userlist");
  for (int id = first; id <= last; ++id) {
    // A space sets off the first row from the command word and a pipe separates the later ones.
    // Ids 1 to 2 with prefix m give "userlist clid=1 name=m0001 cid=10|clid=2 name=m0002 cid=10".
    list += QStringLiteral("%1clid=%2 name=%3%4 cid=10")
                .arg(QChar(id == first ? u' ' : u'|'))
                .arg(id)
                .arg(prefix)
                .arg(id, 4, 10, QLatin1Char('0'));
    if (id == first && !row_zero_extra.isEmpty()) list += u' ' + row_zero_extra;
  }
  return Interop::QvCommand::Parse(list);
}

TEST_F(ViewModelTreeTest, AUserListKeepsTheNodesOfKeptIdsAndChangesRowsInRuns) {
  h_.Handle({"channellist cid=10 name=Lobby|cid=11 name=Music"});
  // The away key stands in row 0 alone, yet client 300 is expected to be away: a later row that
  // lacks a key takes it from row 0.
  vm_.Handle(UserList(1, 300, QStringLiteral("m"), QStringLiteral("away=1 uid=first")));
  // A QPointer turns null when its object is deleted, so the comparisons below cannot be fooled by
  // a new node placed at a freed address.
  const QPointer<Models::ClientNode> first = h_.ClientById(1).get();
  const QPointer<Models::ClientNode> kept = h_.ClientById(150).get();
  const QPointer<Models::ClientNode> dropped = h_.ClientById(151).get();
  ASSERT_TRUE(first && h_.ClientById(1)->Away());
  const auto last = h_.ClientById(300);
  ASSERT_TRUE(last && last->Away());  // from row 0
  // Spying starts after the first list, so the counts cover only what the repeated and the changed
  // list do.
  QSignalSpy inserted(vm_.TreeModel(), &QAbstractItemModel::rowsInserted);
  QSignalSpy removed(vm_.TreeModel(), &QAbstractItemModel::rowsRemoved);

  // The same list again changes no row and keeps every node.
  vm_.Handle(UserList(1, 300, QStringLiteral("m"), QStringLiteral("away=1 uid=first")));
  EXPECT_EQ(inserted.count(), 0);
  EXPECT_EQ(removed.count(), 0);
  ASSERT_FALSE(first.isNull());
  EXPECT_EQ(h_.ClientById(1).get(), first.data());
  EXPECT_EQ(h_.ClientById(150).get(), kept.data());

  // Half the ids stay: their nodes are the same objects, the others leave
  // as one run of rows and the new ones (sorted after them) come as one.
  QString list = UserList(1, 150, QStringLiteral("m")).Serialize();
  for (int id = 301; id <= 450; ++id) list += QStringLiteral("|clid=%1 name=z%1 cid=10").arg(id);
  vm_.Handle(Interop::QvCommand::Parse(list));
  ASSERT_FALSE(first.isNull());
  EXPECT_EQ(h_.ClientById(1).get(), first.data());
  EXPECT_EQ(h_.ClientById(150).get(), kept.data());
  // Client 151 must be gone from the lookup and its node freed, not merely hidden from the tree.
  EXPECT_FALSE(h_.ClientById(151));
  EXPECT_TRUE(dropped.isNull());
  // Ids 151 to 300 sit in rows 150 to 299 and go in one removal; ids 301 to 450 take the same rows
  // in one insert. Signals per row would give 150 of each.
  EXPECT_EQ(removed.count(), 1);
  EXPECT_EQ(inserted.count(), 1);
  // 150 kept and 150 new.
  EXPECT_EQ(h_.ChannelById(10)->ClientCount(), 300);
  EXPECT_EQ(ModelText(*vm_.TreeModel()), h_.Tree());
  // A kept node shows only what the new list says: keys it lacks (row 0
  // included) take their initial values, as on a node made afresh.
  EXPECT_FALSE(first->Away());
  EXPECT_EQ(first->Uid, QString());
  EXPECT_TRUE(first->CanSpeak());
}

TEST_F(ViewModelTreeTest, UpdatesBetweenJoinsInATickRebuildTheTreeOnce) {
  h_.Connected();
  // Watches the generic notification, whose first argument is the property's name.
  QSignalSpy notes(&vm_, &ViewModelBase::PropertyChanged);
  for (int i = 0; i < 100; ++i) {
    // Joins change the tree's shape and updates do not; alternating them shows that an update in
    // between does not force the rebuild still owed for the joins before it.
    Fake().events.push_back(QStringLiteral("userjoined clid=%1 name=j%1 cid=10").arg(100 + i).toStdString());
    Fake().events.push_back(QStringLiteral("userupdated clid=2 away=%1").arg(i % 2).toStdString());
  }
  // All 200 queued events are handled in this one call, which makes them one tick.
  vm_.Pump();
  // The 100 that joined, plus me and Echo from connecting.
  EXPECT_EQ(vm_.Clients().Count(), 102);
  int rebuilds = 0;
  // The InfoLines notification stands in for a rebuild here, so a second one in the tick would
  // mean the tree was rebuilt twice.
  for (const auto& note : notes) rebuilds += note.at(0).toString() == u"InfoLines" ? 1 : 0;
  EXPECT_EQ(rebuilds, 1);
  EXPECT_EQ(ModelText(*vm_.TreeModel()), h_.Tree());
}

TEST_F(ViewModelTreeTest, ASelectionStillInTheTreeSurvivesARebuildAndOneThatLeftBecomesNone) {
  h_.Connected();
  vm_.SetSelectedNode(h_.ClientById(2).get());
  // Echo changes channel, so its row leaves one parent and enters another; the selection is the
  // node, not the row, and has to last through that.
  h_.Handle({"userjoined clid=3 name=Ann cid=10", "usermoved clid=2 cid=11"});
  EXPECT_EQ(vm_.SelectedNode(), h_.ClientById(2).get());
  // Channel 77 is not listed, so the client is left without a row and cannot stay selected.
  h_.Handle({"usermoved clid=2 cid=77"});
  EXPECT_EQ(vm_.SelectedNode(), nullptr);
  vm_.SetSelectedNode(h_.ChannelById(11).get());
  // Music is not in this list, so the selected channel itself goes.
  h_.Handle({"channellist cid=10 name=Lobby"});
  EXPECT_EQ(vm_.SelectedNode(), nullptr);
  // The root is no channel or client, so a rebuild must not take it for a node that left.
  vm_.SetSelectedNode(&vm_.ServerRoot());
  h_.Handle({"userleft clid=3"});
  EXPECT_EQ(vm_.SelectedNode(), &vm_.ServerRoot());
}

// --- Removals while others still point at the objects (run under ASan) --------

TEST_F(ViewModelTreeTest, ASelectedClientThatLeavesInATickIsDroppedAndFreed) {
  h_.Connected();
  QPointer<Models::ClientNode> echo = h_.ClientById(2).get();
  vm_.SetSelectedNode(echo);
  const QPersistentModelIndex row = vm_.TreeModel()->IndexOf(echo);
  // The id is given to someone else within the same tick. A selection looked up again by id would
  // land on Other; it has to follow the object and end as none.
  h_.Queue({"userleft clid=2", "userjoined clid=2 name=Other cid=10"});
  vm_.Pump();
  EXPECT_EQ(vm_.SelectedNode(), nullptr);
  // Null only if nobody, the selection included, still holds a share of the node.
  EXPECT_TRUE(echo.isNull());
  EXPECT_FALSE(row.isValid());
  EXPECT_EQ(vm_.InfoTitle(), "Nothing selected");
  EXPECT_EQ(ModelText(*vm_.TreeModel()), "Room[Lobby[me,Other],Music[]]");
}

TEST_F(ViewModelTreeTest, ASelectedChannelAndActiveTabRemovedByAChannelListAreReleased) {
  h_.Connected();
  QPointer<Models::ChannelNode> lobby = h_.ChannelById(10).get();
  QPointer<Models::ChatTab> lobby_tab = vm_.TabForChannel(10, false).get();
  QPointer<QAbstractItemModel> lobby_lines = lobby_tab->LinesModel();
  // The test needs the Lobby tab in front, so that removing it forces another tab to become
  // active.
  ASSERT_EQ(vm_.ActiveTab(), lobby_tab.data());
  vm_.SetSelectedNode(lobby);
  // The notice is handled in the same tick, after the list has taken the channel away.
  h_.Queue({"channellist cid=11 name=Music", "notice msg=after"});
  vm_.Pump();
  EXPECT_EQ(vm_.SelectedNode(), nullptr);
  EXPECT_EQ(vm_.ActiveTab(), &vm_.ServerTab());
  EXPECT_TRUE(lobby.isNull());
  EXPECT_TRUE(lobby_tab.isNull());
  // The tab's line model must go with the tab, or a view could go on showing it.
  EXPECT_TRUE(lobby_lines.isNull());
  EXPECT_EQ(TabModelTexts(*vm_.TabsModel()), QStringList({"Room"}));
}

TEST_F(ViewModelTreeTest, AResetWhileAPrivateTabIsActiveAndAClientSelectedLeavesNothingBehind) {
  h_.Connected();
  QPointer<Models::ChatTab> tab = vm_.TabForUser(*h_.ClientById(2)).get();
  QPointer<QAbstractItemModel> tab_lines = tab->LinesModel();
  // Makes the tab that is about to vanish the active one, so the reset has to choose another.
  vm_.SetActiveTab(tab);
  QPointer<Models::ClientNode> echo = h_.ClientById(2).get();
  vm_.SetSelectedNode(echo);
  // A view reads the rows while they are being removed.
  QStringList seen_leaving;
  QObject::connect(vm_.TabsModel(), &QAbstractItemModel::rowsAboutToBeRemoved, vm_.TabsModel(),
                   [this, &seen_leaving](const QModelIndex&, int first, int last) {
                     // The signal comes before the rows are taken out, so the model must still
                     // answer for them; a tab freed too early would be read here after its
                     // deletion.
                     for (int row = first; row <= last; ++row) {
                       seen_leaving << vm_.TabsModel()->index(row, 0).data().toString();
                     }
                   });
  h_.Queue({"kicked reason=bye", "notifyconnectstatus status=0"});
  vm_.Pump();
  // The private tab leaves before the channel's, and both could still be read by name. The server
  // tab is not among them.
  EXPECT_EQ(seen_leaving, QStringList({"Echo", "Lobby"}));
  EXPECT_TRUE(tab.isNull());
  EXPECT_TRUE(tab_lines.isNull());
  EXPECT_TRUE(echo.isNull());
  EXPECT_EQ(vm_.SelectedNode(), nullptr);
  EXPECT_EQ(vm_.ActiveTab(), &vm_.ServerTab());
  EXPECT_EQ(vm_.TreeModel()->rowCount(), 0);
}

// --- One rebuild per tick against one per event -------------------------------

struct Observed {
  QString tree;
  QString counts;
  QString selected;
  QString active;
  QStringList tabs;
  QStringList lines;

  // Defaulted, so a field added later is compared without further work; add it to PrintTo as well,
  // or a failure could show two texts that look the same.
  bool operator==(const Observed&) const = default;
};

void PrintTo(const Observed& o, std::ostream* os) {
  *os << "tree=" << o.tree.toStdString() << " counts=" << o.counts.toStdString()
      << " selected=" << o.selected.toStdString() << " active=" << o.active.toStdString()
      << " tabs=" << o.tabs.join(u',').toStdString() << " lines=" << o.lines.join(u',').toStdString();
}

Observed Observe(ViewModelHarness& h) {
  auto& vm = h.vm();
  Observed o;
  o.tree = ModelText(*vm.TreeModel());
  // Client counts in channel order, then the slots: two channels with 2 and 1 clients begin the
  // text with "2 1 slots ".
  for (const auto& channel : vm.Channels().Values()) o.counts += QStringLiteral("%1 ").arg(channel->ClientCount());
  o.counts += QStringLiteral("slots %1").arg(vm.ServerRoot().SlotsUsed());
  // Only the name is kept, since the two runs have separate nodes whose addresses can never match.
  o.selected = vm.SelectedNode() ? vm.SelectedNode()->DisplayName() : QStringLiteral("none");
  o.active = vm.ActiveTab() ? vm.ActiveTab()->HeaderText() : QStringLiteral("none");
  o.tabs = h.TabHeaders();
  // Lines of all tabs in one list, in tab order, so a line that lands in the wrong tab usually
  // shows as a difference.
  for (const auto& tab : vm.Tabs().Items()) o.lines << LineTexts(*tab);
  return o;
}

// A tick is a list of events; "@select <clid>" between events selects that
// client (or the server with 0) in both runs.
using Script = std::vector<std::vector<std::string>>;

// What the view model shows after each tick.
std::vector<Observed> Replay(ViewModelHarness& h, const Script& ticks, bool batched) {
  auto& vm = h.vm();
  std::vector<Observed> seen;
  for (const auto& tick : ticks) {
    for (const auto& event : tick) {
      // rfind with position 0 can match only at the start, so this asks whether the text begins
      // with "@select ".
      if (event.rfind("@select ", 0) == 0) {
        // Events queued so far must be handled first; otherwise the selection would meet an older
        // state than in the other run, perhaps before the client has joined. A script tick with a
        // selection inside it is therefore pumped in parts.
        if (batched) vm.Pump();
        const auto id = static_cast<uint16_t>(std::stoi(event.substr(8)));
        // The cast gives both branches one pointer type. An id that no client has yields null,
        // which selects nothing.
        vm.SetSelectedNode(id == 0 ? static_cast<Models::TreeNode*>(&vm.ServerRoot()) : h.ClientById(id).get());
      } else if (batched) {
        Fake().events.push_back(event);
      } else {
        // Goes straight to the handler and not through the queue, so each event is complete,
        // rebuild included, before the next.
        vm.Handle(Interop::QvCommand::Parse(QString::fromStdString(event)));
      }
    }
    if (batched) vm.Pump();
    seen.push_back(Observe(h));
  }
  return seen;
}

void ExpectSameBothWays(const Script& ticks) {
  ViewModelHarness per_event;
  per_event.Make();
  Fake().client_id = 1;
  // The first replay ends before the second harness is made, because Fake() is reached without
  // naming a harness; client_id is set again below for the same reason.
  const std::vector<Observed> expected = Replay(per_event, ticks, false);

  ViewModelHarness per_tick;
  per_tick.Make();
  Fake().client_id = 1;
  QAbstractItemModelTester tester(per_tick.vm().TreeModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  const std::vector<Observed> seen = Replay(per_tick, ticks, true);
  // Replay records one entry per tick, so both results are as long as the script and share its
  // index.
  for (size_t i = 0; i < ticks.size(); ++i) EXPECT_EQ(seen[i], expected[i]) << "after tick " << i;
}

// The third tick sends the selected client to unlisted channel 99 and back to 11. With a rebuild
// per event the selection is lost on the way, so the batched run must lose it too, though the
// client is back in the tree when the tick ends.
TEST(RebuildPerTickTest, RecordedSequencesEndTheSameAsWithARebuildPerEvent) {
  const Script ticks = {
      {"notifyconnectstatus status=2", "welcome server=Room", "channellist cid=10 name=Lobby|cid=11 name=Music",
       "userlist clid=1 name=me cid=10|clid=2 name=Echo cid=10|clid=3 name=zed cid=11"},
      {"@select 2", "userjoined clid=4 name=Ann cid=10", "userupdated clid=2 name=Aaron cid=11",
       "userjoined clid=5 name=bo cid=11"},
      {"@select 3", "usermoved clid=3 cid=99", "usermoved clid=3 cid=11", "userleft clid=5 msg=bye"},
      {"@select 4", "userupdated clid=4 cid=11", "chat scope=2 msg=hi from=Ann fromuid=a"},
      {"userjoined clid=6 name=Cy cid=12", "channellist cid=12 name=New|cid=10 name=Lobby", "usermoved clid=1 cid=12"},
      {"@select 0", "userleft clid=4", "notifyconnectstatus status=0", "userjoined clid=8 name=late cid=10"},
      {"notifyconnectstatus status=2", "channellist cid=10 name=Lobby|cid=11 name=Music",
       "userlist clid=1 name=me cid=10", "userupdated clid=1 name=zz", "userjoined clid=9 name=mm cid=10"},
      // Updates after the tick's last rebuild show only at the next one.
      {"userjoined clid=7 name=Kim cid=10", "userupdated clid=9 name=Aa cid=11", "@select 9"},
      {"userjoined clid=3 name=Lu cid=11", "userupdated clid=1 name=a cid=77"},
  };
  ExpectSameBothWays(ticks);
}

TEST(RebuildPerTickTest, GeneratedSequencesEndTheSameAsWithARebuildPerEvent) {
  // A fixed seed, with the remainder in pick in place of a library distribution, gives the same
  // scripts under every standard library, so a failing run can be repeated.
  std::mt19937 random(20261217);
  const auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  // Bob and bob differ only in letter case, and six ids share six names, so ties in the sort order
  // come up.
  const char* names[] = {"ann", "Bob", "cy", "Dee", "bob", "eve"};
  for (int run = 0; run < 12; ++run) {
    Script ticks = {{"notifyconnectstatus status=2", "channellist cid=1 name=A|cid=2 name=B|cid=3 name=C"}};
    for (int t = 0; t < 12; ++t) {
      std::vector<std::string> tick;
      // Runs down to 0 inclusive, so a tick has 1 to 8 events: pick(8) giving 3 makes four.
      for (int e = pick(8); e >= 0; --e) {
        const std::string clid = std::to_string(1 + pick(6));
        // Channel 4 is missing from the starting list, so some clients land in a channel that is
        // not shown.
        const std::string cid = std::to_string(1 + pick(4));
        const std::string name = names[pick(6)];
        // Of 14 outcomes joins and updates take three each and moves two, so ticks that change the
        // tree are common. Only 13 reaches the default.
        switch (pick(14)) {
          case 0:
          case 1:
          case 2:
            tick.push_back("userjoined clid=" + clid + " name=" + name + " cid=" + cid);
            break;
          case 3:
            tick.push_back("userleft clid=" + clid);
            break;
          case 4:
          case 5:
            tick.push_back("usermoved clid=" + clid + " cid=" + cid);
            break;
          case 6:
          case 7:
          case 8:
            tick.push_back("userupdated clid=" + clid + " name=" + name + " cid=" + cid);
            break;
          case 9:
            tick.push_back(pick(2) == 0 ? "channellist cid=1 name=A|cid=2 name=B|cid=3 name=C"
                                        : "channellist cid=" + cid + " name=X");
            break;
          case 10:
            // The drawn id may be 1 as well, which puts the same client in the list twice.
            tick.push_back("userlist clid=1 name=me cid=" + cid + "|clid=" + clid + " name=" + name + " cid=1");
            break;
          case 11:
            // The id may belong to nobody at this point; both runs then select nothing.
            tick.push_back("@select " + clid);
            break;
          case 12:
            tick.push_back("chat scope=2 msg=m fromuid=u");
            break;
          default:
            // One in four of these disconnects, about one event in 56, so most scripts build up
            // some state before losing it.
            tick.push_back(pick(4) == 0 ? "notifyconnectstatus status=0" : "userjoined clid=1 name=me cid=" + cid);
            break;
        }
      }
      ticks.push_back(tick);
    }
    // Adds the run's number to a failure, which otherwise names only the tick.
    SCOPED_TRACE(run);
    ExpectSameBothWays(ticks);
  }
}

}  // namespace
}  // namespace Quorvelle::App::ViewModels
