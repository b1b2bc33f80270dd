// What a server's floods do to the real main window offscreen: a huge
// history into the shown tab, private messages from thousands of senders,
// and a shown tab that goes away under the chat view.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QQuickItem>
#include <QSignalSpy>
#include <string>

#include "app/Views/tests/support/main_window_controller_fixture.h"
#include "app/Views/tests/support/warning_recorder.h"

namespace Quorvelle::App::Views {
namespace {

using App::Testing::LineTexts;
using Interop::Testing::Fake;
using Testing::WaitFor;

class MainWindowChatBoundsTest : public Testing::MainWindowControllerFixture {
 protected:
  MainWindowChatBoundsTest() : list_(Named("ChatLines")) {}

  QAbstractItemModel* ShownLines() const {
    return qobject_cast<QAbstractItemModel*>(list_->property("model").value<QObject*>());
  }
  int ShownCount() const { return list_->property("count").toInt(); }
  // Every event goes through the pump, as from the network.
  void PumpAll() {
    while (!Fake().events.empty()) viewModel().Pump();
  }

  QQuickItem* list_;
};

TEST_F(MainWindowChatBoundsTest, AHugeHistoryIntoTheShownTabGoesInOnceAndKeepsItsNewestRows) {
  ASSERT_NE(list_, nullptr);
  EnterRoom(false);
  Models::ChatTab* lobby = viewModel().ActiveTab();
  ASSERT_EQ(lobby->Title(), QStringLiteral("Lobby"));
  lobby->AddSystem(QStringLiteral("now"));
  ASSERT_TRUE(WaitFor([&] { return ShownCount() == 1; }));

  constexpr int kRows = 30000;
  std::string history = "history scope=2 cid=1";
  for (int row = 0; row < kRows; ++row) history += "|from=old msg=m" + std::to_string(row);
  Fake().events.push_back(history);
  QSignalSpy inserted(ShownLines(), &QAbstractItemModel::rowsInserted);
  PumpAll();

  EXPECT_EQ(inserted.count(), 1) << "one insertion for the whole history";
  const QStringList lines = LineTexts(*lobby);
  // The newest rows that fit beside the one line there, and the separator.
  ASSERT_EQ(lines.size(), 2000);
  EXPECT_EQ(lines.first(), QStringLiteral("<old> m28002"));
  EXPECT_EQ(lines[1997], QStringLiteral("<old> m29999"));
  EXPECT_EQ(lines[1998], QStringLiteral("* --- earlier messages above ---"));
  EXPECT_EQ(lines.last(), QStringLiteral("* now"));
  EXPECT_TRUE(WaitFor([&] { return ShownCount() == lines.size(); }));
}

TEST_F(MainWindowChatBoundsTest, PrivateMessagesFromThousandsOfSendersOpenABoundedNumberOfTabs) {
  ASSERT_NE(list_, nullptr);
  EnterRoom(false);
  constexpr int kSenders = 2000;
  for (int sender = 0; sender < kSenders; ++sender) {
    const std::string id = std::to_string(sender);
    Fake().events.push_back("chat scope=1 from=s" + id + " fromuid=u" + id + " targetuid=uid-me msg=hi" + id);
  }
  PumpAll();

  // The server tab, the lobby and the private tabs the cap allows.
  const int tabs = viewModel().Tabs().Count();
  EXPECT_EQ(tabs, 2 + 50);
  QQuickItem* strip = Named("ChatTabs");
  ASSERT_NE(strip, nullptr);
  EXPECT_TRUE(WaitFor([&] { return strip->property("count").toInt() == tabs; }));
  // The rest reach the server tab, saying whom they are from.
  const QStringList server = ServerLines();
  EXPECT_EQ(server.last(), QStringLiteral("<s1999> (private) hi1999"));
  EXPECT_EQ(server.filter(QStringLiteral("(private)")).size(), kSenders - 50);
}

// The server moves the user through more channels in one tick than the
// strip holds, the shown tab among the ones dropped: the strip ends with
// the tabs and on the last channel's, which the chat view shows.
TEST_F(MainWindowChatBoundsTest, ATickOfOwnMovesLeavesTheStripOnTheLastChannel) {
  ASSERT_NE(list_, nullptr);
  EnterRoom(false);
  QString channels = QStringLiteral("channellist cid=1 name=Lobby");
  for (int cid = 3; cid <= 200; ++cid) channels += QStringLiteral("|cid=%1 name=c%1").arg(cid);
  Event(channels);
  for (int cid = 3; cid < 53; ++cid) Event(QStringLiteral("usermoved clid=42 cid=%1").arg(cid));
  QQuickItem* strip = Named("ChatTabs");
  ASSERT_NE(strip, nullptr);
  ASSERT_TRUE(WaitFor([&] { return strip->property("count").toInt() == viewModel().Tabs().Count(); }));
  (void)window_->grabWindow();

  Testing::WarningRecorder warnings;
  for (int cid = 60; cid <= 200; ++cid) Fake().events.push_back("usermoved clid=42 cid=" + std::to_string(cid));
  viewModel().Pump();
  ASSERT_TRUE(Fake().events.empty());
  (void)window_->grabWindow();

  const int tabs = viewModel().Tabs().Count();
  ASSERT_EQ(viewModel().ActiveTab(), viewModel().Tabs().At(tabs - 1).get());
  EXPECT_EQ(viewModel().ActiveTab()->Title(), QStringLiteral("c200"));
  EXPECT_TRUE(WaitFor([&] { return strip->property("count").toInt() == tabs; }));
  EXPECT_EQ(strip->property("currentIndex").toInt(), tabs - 1);
  EXPECT_EQ(ShownLines(), viewModel().ActiveTab()->LinesModel());
  EXPECT_EQ(warnings.Take(), QStringList());
}

TEST_F(MainWindowChatBoundsTest, AShownTabThatGoesAwayLeavesTheViewOnTheNextOne) {
  struct Row {
    const char* name;
    const char* event;
  };
  const Row rows[] = {
      {"disconnected", "notifyconnectstatus status=0"},
      {"its channel left the list", "channellist cid=2 name=Vault"},
  };
  ASSERT_NE(list_, nullptr);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EnterRoom(false);
    Models::ChatTab* lobby = viewModel().ActiveTab();
    ASSERT_EQ(lobby->Title(), QStringLiteral("Lobby"));
    for (int i = 0; i < 50; ++i) lobby->AddSystem(QStringLiteral("line %1").arg(i));
    ASSERT_TRUE(WaitFor([&] { return ShownCount() == 50; }));
    (void)window_->grabWindow();

    Event(QString::fromLatin1(row.event));
    ASSERT_EQ(viewModel().ActiveTab(), &viewModel().ServerTab());
    // The view reads its rows again for the frame.
    (void)window_->grabWindow();
    EXPECT_TRUE(WaitFor([&] { return ShownCount() == viewModel().ServerTab().Lines().Count(); }));
    EXPECT_EQ(ShownLines()->rowCount(), viewModel().ServerTab().Lines().Count());
  }
}

}  // namespace
}  // namespace Quorvelle::App::Views
