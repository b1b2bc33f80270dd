// The sort keys the server tree keeps for client names: one per client
// still known, whatever a server sends, and the order they give.
#include <gtest/gtest.h>

#include <QSet>
#include <algorithm>
#include <functional>
#include <string>

#include "app/ViewModels/ServerTreeState.h"
#include "interop/QvCommand.h"

namespace Quorvelle::App::ViewModels {
namespace {

// Feeds parsed server events straight into the server tree state and checks two things: that it
// never keeps more name keys than it has clients, and that clients sort by their current names.
// The fixture starts each test with two channels and twenty clients, all in channel 1. A list from
// the server is applied as begin, rows, end, and the shown order is read after a rebuild is
// requested.
constexpr int kRoster = 20;

class ClientNameKeysTest : public testing::Test {
 protected:
  ClientNameKeysTest() {
    const auto channels = Interop::QvCommand::Parse(QStringLiteral("channellist cid=1 name=One|cid=2 name=Two"));
    tree_.BeginChannelList();
    tree_.ApplyChannelListRows(channels, 0, static_cast<int>(channels.Rows.size()));
    tree_.EndChannelList();
    std::string list = "userlist clid=1 name=me cid=1";
    for (int id = 2; id <= kRoster; ++id) list += "|clid=" + std::to_string(id) + " name=u" + std::to_string(id) + " cid=1";
    UserList(list);
  }

  // Applies the first row of one event. It does not request a rebuild, so a test that reads the
  // order has to do that itself.
  void Upsert(const std::string& event) {
    tree_.Upsert(Interop::QvCommand::Parse(QString::fromStdString(event)), 0, {1, muted_});
  }
  // Goes through the same three steps as a real list, with all its rows in one range, and then
  // requests the rebuild.
  void UserList(const std::string& text) {
    const auto list = Interop::QvCommand::Parse(QString::fromStdString(text));
    tree_.BeginUserList();
    tree_.ApplyUserListRows(list, 0, static_cast<int>(list.Rows.size()), {1, muted_});
    tree_.EndUserList();
    tree_.RequestRebuild();
  }
  // Gives the names in the order the tree lists them, or an empty list when the channel is not
  // known.
  QStringList Shown(uint64_t channel_id) const {
    QStringList names;
    const auto channel = tree_.Channels().Find(channel_id);
    if (!channel) return names;
    const Models::TreeNodeList& rows = channel->Children();
    for (int i = 0; i < rows.Count(); ++i) names << rows.At(i)->DisplayName();
    return names;
  }

  QSet<uint16_t> muted_;
  ServerTreeState tree_;
};

TEST_F(ClientNameKeysTest, EndlessNewNamesKeepOneKeyPerClient) {
  struct Flood {
    const char* name;
    std::function<void(int)> step;
  };
  // The four floods run on one tree, each starting from what the one before left behind.
  const Flood floods[] = {
      {"one client renamed each time",
       [this](int i) { Upsert("userupdated clid=5 name=renamed" + std::to_string(i)); }},
      {"a rename, then a rebuild",
       [this](int i) {
         Upsert("userupdated clid=5 name=renamed" + std::to_string(i));
         tree_.RequestRebuild();
       }},
      {"a new client coming and going",
       [this](int i) {
         Upsert("userjoined clid=500 cid=2 name=guest" + std::to_string(i));
         tree_.TakeClient(500);
       }},
      {"user lists naming someone new",
       [this](int i) {
         UserList("userlist clid=1 name=me cid=1|clid=" + std::to_string(100 + i) + " name=v" + std::to_string(i) +
                    " cid=2");
       }},
  };
  for (const Flood& flood : floods) {
    SCOPED_TRACE(flood.name);
    // Checked after every step: no sort is needed to let old keys go.
    size_t most_over = 0;
    for (int i = 0; i < 2000; ++i) {
      flood.step(i);
      const auto clients = static_cast<size_t>(tree_.Clients().Count());
      // The counts are unsigned, so fewer keys than clients would wrap to a huge number if
      // subtracted: 19 - 20, for example. The comparison turns that into 0. The maximum is kept,
      // so an excess that lasts a single step still fails.
      most_over = std::max(most_over, tree_.NameKeysKept() > clients ? tree_.NameKeysKept() - clients : 0);
    }
    EXPECT_EQ(most_over, 0u);
  }
}

// Keys replaced by renames still sort by the names shown now.
TEST_F(ClientNameKeysTest, RenamedClientsSortByTheirNewNames) {
  // Client 2 is renamed twice, so its key for "zeta" must give way to the one for "beta". Clients
  // 3 and 4 get names that differ only in case.
  Upsert("userupdated clid=2 name=zeta");
  Upsert("userupdated clid=3 name=Alpha");
  Upsert("userupdated clid=2 name=beta");
  Upsert("userupdated clid=4 name=ALPHA");
  tree_.RequestRebuild();
  const QStringList shown = Shown(1);
  ASSERT_GE(shown.size(), 4);
  // The remaining names, "me" and "u5" to "u20", sort after "beta", so the first three rows are
  // enough.
  EXPECT_EQ(shown.mid(0, 3), QStringList({"Alpha", "ALPHA", "beta"}));
  tree_.TakeClient(3);
  tree_.RequestRebuild();
  // Taking out client 3 removes "Alpha" alone. The key of "ALPHA" belongs to another client and
  // must survive.
  EXPECT_EQ(Shown(1).mid(0, 2), QStringList({"ALPHA", "beta"}));
}

}  // namespace
}  // namespace Quorvelle::App::ViewModels
