// The server tree: display texts, status colours and the order of
// notifications of the nodes, and the item model over them (checked by
// QAbstractItemModelTester), which turns list changes into row insertions
// and removals and never resets, while nodes held elsewhere survive removal.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QHash>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QSignalSpy>

#include "app/Models/ChannelNode.h"
#include "app/Models/ClientNode.h"
#include "app/Models/ServerNode.h"
#include "app/Models/TreeNodeModel.h"
#include "app/tests/notification_recorder.h"

namespace Quorvelle::App::Models {
namespace {

using Testing::NotificationRecorder;

// SlotText is built from both counts, so each count that changes is followed by its own SlotText
// notification. WelcomeMessage has no dependent text and stands alone in the recording.
TEST(ServerNodeTest, SlotTextFollowsBothCountsAndNotifiesAfterEach) {
  ServerNode server;
  NotificationRecorder recorder(server);
  server.SetSlotsUsed(3);
  server.SetSlotsTotal(32);
  EXPECT_EQ(server.SlotText(), "3/32");
  // The same count again: the expected list has no second SlotsUsed pair, so a setter given its
  // current value must stay silent.
  server.SetSlotsUsed(3);
  server.SetWelcomeMessage(QStringLiteral("hi"));
  EXPECT_EQ(recorder.Take(), QStringList({"SlotsUsed", "SlotText", "SlotsTotal", "SlotText", "WelcomeMessage"}));
}

// Two observers watch the same node. The recorder checks names and their order, while the spy
// checks that the dedicated display name signal fires once for the name and not for the IsExpanded
// change. The second SetIsExpanded(false) changes nothing and must add no entry.
TEST(TreeNodeTest, StartsExpandedAndNotifiesItsOwnProperties) {
  ServerNode node;
  EXPECT_TRUE(node.IsExpanded());
  NotificationRecorder recorder(node);
  QSignalSpy name_changed(&node, &TreeNode::DisplayNameChanged);
  node.SetDisplayName(QStringLiteral("Quorvelle"));
  node.SetIsExpanded(false);
  node.SetIsExpanded(false);
  EXPECT_EQ(recorder.Take(), QStringList({"DisplayName", "IsExpanded"}));
  EXPECT_EQ(name_changed.count(), 1);
}

// One row of inputs with the bracket text they must give. A zero or empty input drops its part: a
// count of 1 without a limit reads "[1]", while a count of 0 with a limit of 8 still reads
// "[0/8]". The label becomes the test name's suffix, so it must be unique and hold only letters,
// digits and underscores.
struct DetailCase {
  const char* label;
  int client_count;
  int max_clients;
  bool has_password;
  const char* topic;
  const char* detail;
};

// GoogleTest finds this by argument-dependent lookup and prints the label when a row fails,
// instead of the struct's raw bytes.
void PrintTo(const DetailCase& row, std::ostream* os) { *os << row.label; }

class ChannelDetailTest : public testing::TestWithParam<DetailCase> {};

TEST_P(ChannelDetailTest, ShowsTheCountLockAndTopicInBrackets) {
  const auto& row = GetParam();
  // The text is read once, after all four setters, so a row checks the final combination and not
  // the texts in between.
  ChannelNode channel(5);
  channel.SetClientCount(row.client_count);
  channel.SetMaxClients(row.max_clients);
  channel.SetHasPassword(row.has_password);
  channel.SetTopic(QString::fromUtf8(row.topic));
  EXPECT_EQ(channel.Detail(), QString::fromUtf8(row.detail));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Channels, ChannelDetailTest, testing::Values(
    DetailCase{"nothing", 0, 0, false, "", ""},
    DetailCase{"empty_with_limit", 0, 8, false, "", "[0/8]"},
    DetailCase{"everything", 2, 8, true, "Music", "[2/8] [locked] [Music]"},
    DetailCase{"one_client", 1, 0, false, "", "[1]"},
    DetailCase{"locked_only", 0, 0, true, "", "[locked]"},
    DetailCase{"topic_only", 0, 0, false, "Music", "[Music]"},
    DetailCase{"count_and_topic", 3, 0, false, "a b", "[3] [a b]"}),
    [](const testing::TestParamInfo<DetailCase>& row) { return std::string(row.param.label); });
// clang-format on

TEST(ChannelNodeTest, EachPropertyNotifiesItselfThenDetail) {
  // All four properties feed Detail, so every change is recorded as a pair: the property first,
  // then Detail.
  ChannelNode channel(9);
  EXPECT_EQ(channel.Id(), 9u);
  NotificationRecorder recorder(channel);
  channel.SetTopic(QStringLiteral("t"));
  channel.SetHasPassword(true);
  channel.SetMaxClients(4);
  channel.SetClientCount(1);
  // The count is already 1, so the recording must end after a single ClientCount and Detail pair.
  channel.SetClientCount(1);
  EXPECT_EQ(recorder.Take(),
            QStringList({"Topic", "Detail", "HasPassword", "Detail", "MaxClients", "Detail", "ClientCount", "Detail"}));
}

// The recorder keeps the order, so swapped notifications fail here. InputMuted tells the brush
// before the text, CanSpeak the text before the brush. IsTalking has no word and touches the brush
// alone; IsAdminUser has no colour and touches the text alone. Each Take also empties the
// recording, which is why every expectation lists just the names since the one before.
TEST(ClientNodeTest, NotificationsComeInTheOrderOfTheirDependents) {
  ClientNode client(7);
  NotificationRecorder recorder(client);
  client.SetInputMuted(true);
  EXPECT_EQ(recorder.Take(), QStringList({"InputMuted", "StatusBrush", "StatusText"}));
  client.SetIsTalking(true);
  EXPECT_EQ(recorder.Take(), QStringList({"IsTalking", "StatusBrush"}));
  client.SetCanSpeak(false);
  EXPECT_EQ(recorder.Take(), QStringList({"CanSpeak", "StatusText", "StatusBrush"}));
  client.SetIsAdminUser(true);
  EXPECT_EQ(recorder.Take(), QStringList({"IsAdminUser", "StatusText"}));
  // These three run before a single Take, so the expected list is three groups of three names in
  // call order.
  client.SetOutputMuted(true);
  client.SetAway(true);
  client.SetLocallyMuted(true);
  EXPECT_EQ(recorder.Take(), QStringList({"OutputMuted", "StatusBrush", "StatusText", "Away", "StatusBrush",
                                          "StatusText", "LocallyMuted", "StatusBrush", "StatusText"}));
  // The client is already away, so no name may be recorded, not even for the brush or the text.
  client.SetAway(true);
  EXPECT_TRUE(recorder.Take().isEmpty());
}

// One client state with the colour and words it must show. The brush is an opaque 0xAARRGGBB
// value, so 0xFF808080 is a grey with 0x80 in red, green and blue. The label ends up in the test
// name and follows the same naming limits as in DetailCase.
struct StatusCase {
  const char* label;
  // Runs on a fresh client, so a row names only the properties that differ from the defaults;
  // "idle" sets none and thereby pins the defaults themselves.
  std::function<void(ClientNode&)> apply;
  QRgb brush;
  const char* text;
};

void PrintTo(const StatusCase& row, std::ostream* os) { *os << row.label; }

class ClientStatusTest : public testing::TestWithParam<StatusCase> {};

// The rows fix a precedence for the colour: cannot speak (0xFF696969) wins over everything set
// along with it, speakers off (0xFFCD5C5C) over away (0xFFDAA520), away over talking (0xFF32CD32),
// and 0xFF808080 remains when none applies. The words do not compete: all that apply are joined
// with commas, and "(you)" stands before them without one.
TEST_P(ClientStatusTest, PicksTheFirstColourThatAppliesAndListsTheWords) {
  ClientNode client(1);
  GetParam().apply(client);
  EXPECT_EQ(client.StatusBrush().rgba(), GetParam().brush);
  EXPECT_EQ(client.StatusText(), QString::fromUtf8(GetParam().text));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Clients, ClientStatusTest, testing::Values(
    StatusCase{"idle", [](ClientNode&) {}, 0xFF808080, ""},
    StatusCase{"talking", [](ClientNode& c) { c.SetIsTalking(true); }, 0xFF32CD32, ""},
    StatusCase{"away_beats_talking", [](ClientNode& c) { c.SetIsTalking(true); c.SetAway(true); }, 0xFFDAA520, "away"},
    StatusCase{"speakers_off_beat_away", [](ClientNode& c) { c.SetAway(true); c.SetOutputMuted(true); },
               0xFFCD5C5C, "speakers off, away"},
    StatusCase{"own_row_says_so", [](ClientNode& c) { c.SetIsSelf(true); }, 0xFF808080, "(you)"},
    StatusCase{"own_row_before_the_words", [](ClientNode& c) { c.SetIsSelf(true); c.SetAway(true); }, 0xFFDAA520,
               "(you) away"},
    StatusCase{"muted_locally", [](ClientNode& c) { c.SetLocallyMuted(true); }, 0xFFCD5C5C, "muted locally"},
    StatusCase{"cannot_speak_with_microphone_off",
               [](ClientNode& c) { c.SetInputMuted(true); c.SetCanSpeak(false); }, 0xFF696969,
               "cannot speak, microphone off"},
    StatusCase{"every_word_in_order",
               [](ClientNode& c) {
                 // The setters run in a different order from the expected words: away is set first
                 // but listed last. The order therefore has to come from StatusText and not from
                 // the calls.
                 c.SetAway(true); c.SetOutputMuted(true); c.SetInputMuted(true); c.SetLocallyMuted(true);
                 c.SetCanSpeak(false); c.SetIsAdminUser(true);
               },
               0xFF696969, "admin, cannot speak, muted locally, microphone off, speakers off, away"}),
    [](const testing::TestParamInfo<StatusCase>& row) { return std::string(row.param.label); });
// clang-format on

// The tree as the view model keeps it: a top level holding the server, the
// channels under it, the clients under their channels, and dictionaries that
// hold the same nodes.
class TreeNodeModelTest : public testing::Test {
 protected:
  // The members are constructed before this body runs, so the model, its tester and the reset spy
  // already watch while the tree is filled. Every Append below is therefore also a checked row
  // insertion.
  TreeNodeModelTest() {
    server_->SetDisplayName(QStringLiteral("Quorvelle"));
    top_level_.Append(server_);
    for (uint64_t id : {1u, 2u}) {
      auto channel = QSharedPointer<ChannelNode>::create(id);
      channel->SetDisplayName(QStringLiteral("Channel %1").arg(id));
      channels_.insert(id, channel);
      server_->Children().Append(channel);
    }
    for (const uint16_t id : {uint16_t{10}, uint16_t{11}, uint16_t{12}}) {
      auto client = QSharedPointer<ClientNode>::create(id);
      client->SetDisplayName(QStringLiteral("client %1").arg(id));
      // Clients 10 and 11 go to channel 1 and client 12 to channel 2. The field by itself only
      // records the channel; the Append below puts the node into the tree.
      client->ChannelId = id == 12 ? 2 : 1;
      clients_.insert(id, client);
      // QHash's operator[] would insert a null pointer for an unknown id, and using it would
      // crash. Both ids were inserted by the loop above.
      channels_[client->ChannelId]->Children().Append(client);
    }
  }

  // The view model's rebuild: empty every level, then fill it again.
  void Rebuild() {
    // Clients leave their channels while the channels are still under the server, so their
    // removals happen inside the tree. The dictionaries keep every node alive between the clearing
    // and the filling. as_const keeps the loop from detaching the hash.
    for (const auto& channel : std::as_const(channels_)) channel->Children().Clear();
    server_->Children().Clear();
    QList<uint64_t> ids = channels_.keys();
    // QHash returns its keys in no fixed order. Sorting makes rows follow ids, so channel 1 is row
    // 0 and channel 2 is row 1, which the tests rely on.
    std::sort(ids.begin(), ids.end());
    for (uint64_t id : ids) server_->Children().Append(channels_[id]);
    QList<uint16_t> client_ids = clients_.keys();
    std::sort(client_ids.begin(), client_ids.end());
    for (uint16_t id : client_ids) {
      const auto& client = clients_[id];
      // A client whose channel is unknown is left out of the tree. The contains check also keeps
      // operator[] from adding a null channel to the dictionary.
      if (channels_.contains(client->ChannelId)) channels_[client->ChannelId]->Children().Append(client);
    }
  }

  // Declaration order matters from here on: the model is built over this list, and the tester and
  // the spy over the model. Members are destroyed in reverse, so the observers go first, then the
  // model, then the nodes and lists it reads.
  TreeNodeList top_level_;
  QSharedPointer<ServerNode> server_ = QSharedPointer<ServerNode>::create();
  QHash<uint64_t, QSharedPointer<ChannelNode>> channels_;
  QHash<uint16_t, QSharedPointer<ClientNode>> clients_;
  TreeNodeModel model_{top_level_};
  // In Fatal mode a broken model rule ends the program through qFatal instead of failing one
  // expectation, so every test on this fixture checks the model's consistency as well.
  QAbstractItemModelTester tester_{&model_, QAbstractItemModelTester::FailureReportingMode::Fatal};
  // Counts from before the first node is appended, so a reset during the filling would also show
  // in the tests that expect zero.
  QSignalSpy resets_{&model_, &QAbstractItemModel::modelReset};
};

TEST_F(TreeNodeModelTest, ShowsTheLevelsWithNamesKindsAndNodes) {
  ASSERT_EQ(model_.rowCount(), 1);
  const QModelIndex server = model_.index(0, 0);
  EXPECT_EQ(server.data().toString(), "Quorvelle");
  EXPECT_EQ(server.data(TreeNodeModel::KindRole).toString(), "server");
  ASSERT_EQ(model_.rowCount(server), 2);
  const QModelIndex channel = model_.index(0, 0, server);
  EXPECT_EQ(channel.data(TreeNodeModel::KindRole).toString(), "channel");
  EXPECT_EQ(model_.rowCount(channel), 2);
  // Row 1 because clients 10 and 11 were appended to channel 1 in that order.
  const QModelIndex client = model_.index(1, 0, channel);
  EXPECT_EQ(client.data().toString(), "client 11");
  EXPECT_EQ(client.data(TreeNodeModel::KindRole).toString(), "client");
  // Comparing pointers shows that the role hands out the very node the dictionary holds; a view
  // can bind to its properties directly.
  EXPECT_EQ(client.data(TreeNodeModel::NodeRole).value<QObject*>(), clients_[11].get());
  EXPECT_EQ(model_.parent(client), channel);
  // Client 12 sits under channel 2, the server's second child, so its parent's row is 1. This goes
  // from node to index, the opposite way to the lookups above.
  EXPECT_EQ(model_.IndexOf(clients_[12].get()).parent().row(), 1);
  EXPECT_EQ(model_.roleNames().value(TreeNodeModel::NodeRole), "node");
}

TEST_F(TreeNodeModelTest, ARebuildIsRowRemovalsAndInsertionsNeverAReset) {
  QSignalSpy removed(&model_, &QAbstractItemModel::rowsRemoved);
  QSignalSpy inserted(&model_, &QAbstractItemModel::rowsInserted);
  // Rebuild places clients by this field, so channel 1 ends with clients 10, 11 and 12 and channel
  // 2 with none. That gives the row counts 3 and 0 below.
  clients_[12]->ChannelId = 1;
  Rebuild();
  EXPECT_EQ(resets_.count(), 0);
  // Only "more than none" is asked: how many signals a rebuild takes depends on how the lists
  // group their changes.
  EXPECT_GT(removed.count(), 0);
  EXPECT_GT(inserted.count(), 0);
  // Looked up after the rebuild, because a plain QModelIndex taken earlier is not kept up to date
  // when rows are removed and inserted.
  const QModelIndex first_channel = model_.index(0, 0, model_.index(0, 0));
  EXPECT_EQ(model_.rowCount(first_channel), 3);
  EXPECT_EQ(model_.rowCount(model_.index(1, 0, model_.index(0, 0))), 0);
}

TEST_F(TreeNodeModelTest, ANameChangeIsDataChangedOnThatRowAndOtherPropertiesAreNot) {
  QSignalSpy changed(&model_, &QAbstractItemModel::dataChanged);
  clients_[11]->SetDisplayName(QStringLiteral("renamed"));
  ASSERT_EQ(changed.count(), 1);
  // The signal's arguments are the first index, the last index and the roles. Argument 0 names the
  // changed row, and argument 2 limits the refresh to the display text.
  EXPECT_EQ(changed[0][0].value<QModelIndex>(), model_.IndexOf(clients_[11].get()));
  EXPECT_EQ(changed[0][2].value<QList<int>>(), QList<int>{Qt::DisplayRole});
  EXPECT_EQ(model_.IndexOf(clients_[11].get()).data().toString(), "renamed");
  // No role shows these; views bind to the node's properties.
  clients_[11]->SetIsTalking(true);
  clients_[11]->SetAway(true);
  // Still the one signal from the rename.
  EXPECT_EQ(changed.count(), 1);
}

TEST_F(TreeNodeModelTest, ANodeRemovedFromTheTreeLivesWhileTheDictionaryHoldsIt) {
  ClientNode* node = clients_[10].get();
  // A QPointer turns null when its object is destroyed, so it can tell whether the node lives
  // without owning it.
  QPointer<ClientNode> watched = node;
  // Unlike a plain index, a persistent one is adjusted by the model as rows change. Client 11
  // starts at row 1 and must be at row 0 once client 10 above it is gone.
  const QPersistentModelIndex sibling = model_.IndexOf(clients_[11].get());
  channels_[1]->Children().Remove(node);
  ASSERT_FALSE(watched.isNull());
  EXPECT_EQ(node->ContainingList(), nullptr);
  EXPECT_FALSE(model_.IndexOf(node).isValid());
  EXPECT_TRUE(sibling.isValid());
  EXPECT_EQ(sibling.row(), 0);
  // Changes to a node outside the tree reach no row.
  QSignalSpy changed(&model_, &QAbstractItemModel::dataChanged);
  node->SetDisplayName(QStringLiteral("gone"));
  EXPECT_EQ(changed.count(), 0);
  // The dictionary held the last shared pointer, so this destroys the node; the raw pointer must
  // not be used afterwards.
  clients_.remove(10);
  EXPECT_TRUE(watched.isNull());
}

TEST_F(TreeNodeModelTest, ANodeUnderAChannelThatLeftTheTreeHasNoIndex) {
  // A channel dropped from the tree but still held by the dictionary.
  server_->Children().Remove(channels_[2].get());
  // The append also takes client 10 out of channel 1, which leaves client 11 alone there and
  // explains the row count of 1 below.
  channels_[2]->Children().Append(clients_[10]);
  EXPECT_FALSE(model_.IndexOf(channels_[2].get()).isValid());
  EXPECT_FALSE(model_.IndexOf(clients_[10].get()).isValid());
  // Client 12 was never moved and still has a containing list. IndexOf must therefore follow the
  // parents up to the top level; being in some list is not enough.
  EXPECT_FALSE(model_.IndexOf(clients_[12].get()).isValid());
  EXPECT_EQ(model_.rowCount(model_.IndexOf(channels_[1].get())), 1);
  QSignalSpy changed(&model_, &QAbstractItemModel::dataChanged);
  clients_[10]->SetDisplayName(QStringLiteral("gone"));
  EXPECT_EQ(changed.count(), 0);
}

TEST_F(TreeNodeModelTest, AChannelBackInTheTreeTellsItsChangesAgain) {
  server_->Children().Remove(channels_[2].get());
  server_->Children().Append(channels_[2]);
  // Both spies start after the channel is back, so they count only what happens beneath the
  // returned channel.
  QSignalSpy inserted(&model_, &QAbstractItemModel::rowsInserted);
  QSignalSpy changed(&model_, &QAbstractItemModel::dataChanged);
  channels_[2]->Children().Append(clients_[10]);
  ASSERT_EQ(inserted.count(), 1);
  // The first argument of rowsInserted is the parent, which must be the channel's present index.
  EXPECT_EQ(inserted[0][0].value<QModelIndex>(), model_.IndexOf(channels_[2].get()));
  clients_[10]->SetDisplayName(QStringLiteral("back"));
  EXPECT_EQ(model_.IndexOf(clients_[10].get()).data().toString(), "back");
  EXPECT_GE(changed.count(), 1);
  // The count above is left open, so the last signal is the one compared with the client's row.
  EXPECT_EQ(changed.last()[0].value<QModelIndex>(), model_.IndexOf(clients_[10].get()));
}

TEST_F(TreeNodeModelTest, ANodeDroppedFromTheDictionaryLivesUntilTheTreeLetsGo) {
  QPointer<ClientNode> watched = clients_[12].get();
  // From here the channel's list is the only owner of client 12.
  clients_.remove(12);
  ASSERT_FALSE(watched.isNull());
  // The view still reads the row while it is being removed.
  QString name_seen_during_removal;
  // rowsAboutToBeRemoved comes before the row goes, so the index must still resolve and the node
  // must still be alive. The handler takes just the first two of the signal's arguments, which Qt
  // allows.
  QObject::connect(&model_, &QAbstractItemModel::rowsAboutToBeRemoved, &model_,
                   [&](const QModelIndex& parent, int first) {
                     name_seen_during_removal = model_.index(first, 0, parent).data().toString();
                   });
  channels_[2]->Children().Clear();
  EXPECT_EQ(name_seen_during_removal, "client 12");
  // With the row gone and no dictionary entry left, nothing owns the node any more, so clearing
  // the list must have destroyed it.
  EXPECT_TRUE(watched.isNull());
}

TEST_F(TreeNodeModelTest, PuttingANodeIntoAnotherListMovesIt) {
  // There is no explicit Remove: Append itself has to take the node out of its old list. Channel 1
  // drops from 2 clients to 1 and channel 2 grows from 1 to 2.
  channels_[2]->Children().Append(clients_[10]);
  EXPECT_EQ(channels_[1]->Children().Count(), 1);
  EXPECT_EQ(channels_[2]->Children().Count(), 2);
  EXPECT_EQ(model_.IndexOf(clients_[10].get()).parent(), model_.IndexOf(channels_[2].get()));
  EXPECT_EQ(resets_.count(), 0);
}

TEST_F(TreeNodeModelTest, EmptyingTheTopLevelAndBuildingAgainKeepsTheModelConsistent) {
  // The view model's reset: the tree empties, the dictionaries empty, the root stays.
  top_level_.Clear();
  // The server has already left the top level, so this and the two clears below change lists the
  // model no longer shows.
  server_->Children().Clear();
  channels_.clear();
  clients_.clear();
  EXPECT_EQ(model_.rowCount(), 0);
  // The same server node returns, so a node that left the tree must work as a root again,
  // including for children added afterwards.
  top_level_.Append(server_);
  auto channel = QSharedPointer<ChannelNode>::create(3);
  server_->Children().Append(channel);
  channel->Children().Append(QSharedPointer<ClientNode>::create(uint16_t{1}));
  EXPECT_EQ(model_.rowCount(model_.index(0, 0, model_.index(0, 0))), 1);
  EXPECT_EQ(resets_.count(), 0);
}

}  // namespace
}  // namespace Quorvelle::App::Models
