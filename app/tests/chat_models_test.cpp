// Chat tabs and lines: header and line texts, notification order, the
// 2000-line cap with history inserted above it, and the list models over
// lines and tabs (checked by QAbstractItemModelTester).
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QPointer>
#include <QSignalSpy>
#include <QTimeZone>
#include <ctime>
#include <optional>

#include "app/Models/ChatLineListModel.h"
#include "app/Models/ChatTab.h"
#include "app/Models/ObjectListModel.h"
#include "app/tests/notification_recorder.h"

namespace Quorvelle::App::Models {
namespace {

using Testing::NotificationRecorder;

QSharedPointer<ChatLine> Line(const QString& text) {
  auto line = QSharedPointer<ChatLine>::create();
  line->Sender = QStringLiteral("ann");
  line->Text = text;
  return line;
}

TEST(ChatTabTest, TitleAndUnreadNotifyThemselvesThenTheHeader) {
  ChatTab tab(ChatTab::kServer);
  NotificationRecorder recorder(tab);
  tab.SetTitle(QStringLiteral("Server"));
  tab.SetHasUnread(true);
  EXPECT_EQ(tab.HeaderText(), "Server *");
  tab.SetHasUnread(true);
  tab.SetHasUnread(false);
  EXPECT_EQ(tab.HeaderText(), "Server");
  EXPECT_EQ(recorder.Take(),
            QStringList({"Title", "HeaderText", "HasUnread", "HeaderText", "HasUnread", "HeaderText"}));
}

TEST(ChatLineTest, SenderTextIsEmptyForSystemLinesAndBracketedOtherwise) {
  ChatLine line;
  line.Sender = QStringLiteral("ann");
  EXPECT_EQ(line.SenderText(), "<ann>");
  line.IsSystem = true;
  EXPECT_EQ(line.SenderText(), QString());
}

TEST(ChatLineTest, TimeTextIsTheLocalTimeOnA24HourClockWithColons) {
  // A fixed local zone, whatever the machine's.
  const QByteArray previous = qgetenv("TZ");
  qputenv("TZ", "UTC");
  tzset();
  const QDate date(2024, 3, 9);
  EXPECT_EQ(ChatLine({}, {}, false, QDateTime(date, QTime(13, 5, 9), QTimeZone::utc())).TimeText(), "13:05:09");
  EXPECT_EQ(ChatLine({}, {}, false, QDateTime(date, QTime(15, 5, 9), QTimeZone(2 * 3600))).TimeText(), "13:05:09");
  EXPECT_EQ(ChatLine({}, {}, false, QDateTime(date, QTime(0, 0, 0), QTimeZone::utc())).TimeText(), "00:00:00");
  EXPECT_EQ(ChatLine({}, {}, false, QDateTime(date, QTime(23, 59, 59), QTimeZone::utc())).TimeText(), "23:59:59");
  qputenv("TZ", previous);
  tzset();
}

TEST(ChatTabTest, AddSystemMakesASenderlessLineOfNow) {
  ChatTab tab(ChatTab::kServer);
  const QDateTime before = QDateTime::currentDateTime();
  tab.AddSystem(QStringLiteral("Connecting to 127.0.0.1:9987..."));
  ASSERT_EQ(tab.Lines().Count(), 1);
  const ChatLine& line = *tab.Lines().At(0);
  EXPECT_TRUE(line.IsSystem);
  EXPECT_EQ(line.Sender, QString());
  EXPECT_EQ(line.Text, "Connecting to 127.0.0.1:9987...");
  EXPECT_GE(line.Timestamp, before);
  EXPECT_LE(line.Timestamp, QDateTime::currentDateTime());
}

class ChatLinesTest : public testing::Test {
 protected:
  // The tester walks every row at each change, so it starts once a test has
  // filled the tab and watches the changes that matter.
  void CheckTheModelFromNowOn() { tester_.emplace(&model_, QAbstractItemModelTester::FailureReportingMode::Fatal); }

  ChatTab tab_{ChatTab::kChannel};
  ChatLineListModel model_{tab_.Lines()};
  std::optional<QAbstractItemModelTester> tester_;
  QSignalSpy resets_{&model_, &QAbstractItemModel::modelReset};
};

TEST_F(ChatLinesTest, The2001stLineDropsTheFirst) {
  for (int i = 1; i <= 2000; ++i) tab_.Add(Line(QString::number(i)));
  CheckTheModelFromNowOn();
  tab_.Add(Line(QStringLiteral("2001")));
  ASSERT_EQ(tab_.Lines().Count(), 2000);
  EXPECT_EQ(tab_.Lines().At(0)->Text, "2");
  EXPECT_EQ(tab_.Lines().At(1999)->Text, "2001");
  EXPECT_EQ(model_.rowCount(), 2000);
  EXPECT_EQ(model_.index(0).data().toString(), "2");
  EXPECT_EQ(resets_.count(), 0);
}

TEST_F(ChatLinesTest, HistoryGoesAboveTheCapAndTheNextLineTrimsFromTheTop) {
  for (int i = 1; i <= 2000; ++i) tab_.Add(Line(QStringLiteral("o%1").arg(i)));
  CheckTheModelFromNowOn();
  // The history handler inserts straight into the lines, in order, above the rest.
  int k = 0;
  for (const char* text : {"h1", "h2", "h3"}) tab_.Lines().Insert(k++, Line(QString::fromLatin1(text)));
  tab_.Lines().Insert(k, Line(QStringLiteral("--- earlier messages above ---")));
  ASSERT_EQ(tab_.Lines().Count(), 2004);
  EXPECT_EQ(model_.index(0).data().toString(), "h1");

  tab_.Add(Line(QStringLiteral("new")));
  ASSERT_EQ(tab_.Lines().Count(), 2000);
  EXPECT_EQ(tab_.Lines().At(0)->Text, "o2");
  EXPECT_EQ(tab_.Lines().At(1999)->Text, "new");
  EXPECT_EQ(model_.rowCount(), 2000);
  EXPECT_EQ(resets_.count(), 0);
}

TEST_F(ChatLinesTest, TheModelShowsEveryFieldOfALine) {
  CheckTheModelFromNowOn();
  auto line = Line(QStringLiteral("hello"));
  line->Timestamp = QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5));
  tab_.Add(line);
  tab_.AddSystem(QStringLiteral("notice"));
  const QModelIndex first = model_.index(0);
  EXPECT_EQ(first.data(ChatLineListModel::TextRole).toString(), "hello");
  EXPECT_EQ(first.data(ChatLineListModel::SenderRole).toString(), "ann");
  EXPECT_EQ(first.data(ChatLineListModel::SenderTextRole).toString(), "<ann>");
  EXPECT_EQ(first.data(ChatLineListModel::TimeTextRole).toString(), "03:04:05");
  EXPECT_FALSE(first.data(ChatLineListModel::IsSystemRole).toBool());
  EXPECT_TRUE(model_.index(1).data(ChatLineListModel::IsSystemRole).toBool());
  EXPECT_EQ(model_.roleNames().value(ChatLineListModel::TimeTextRole), "timeText");
}

TEST(ObjectListModelTest, TabsShowTheirHeaderAndFollowTheirChanges) {
  ObservableList<ChatTab> tabs;
  ObjectListModel model(tabs, "HeaderText");
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

  auto server = QSharedPointer<ChatTab>::create(ChatTab::kServer);
  server->SetTitle(QStringLiteral("Server"));
  tabs.Append(server);
  auto channel = QSharedPointer<ChatTab>::create(ChatTab::kChannel);
  channel->SetTitle(QStringLiteral("Lobby"));
  tabs.Append(channel);
  ASSERT_EQ(model.rowCount(), 2);
  EXPECT_EQ(model.index(1).data().toString(), "Lobby");
  EXPECT_EQ(model.index(0).data(ObjectListModel::ObjectRole).value<QObject*>(), server.get());

  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  channel->SetHasUnread(true);
  ASSERT_EQ(changed.count(), 2);  // HasUnread, HeaderText
  EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 1);
  EXPECT_EQ(model.index(1).data().toString(), "Lobby *");

  // A removed tab that someone still holds changes no row any more.
  QPointer<ChatTab> watched = channel.get();
  tabs.Remove(channel.get());
  channel->SetTitle(QStringLiteral("Renamed"));
  EXPECT_EQ(changed.count(), 2);
  EXPECT_EQ(model.rowCount(), 1);
  channel.reset();
  EXPECT_TRUE(watched.isNull());
  EXPECT_EQ(resets.count(), 0);
}

}  // namespace
}  // namespace Quorvelle::App::Models
