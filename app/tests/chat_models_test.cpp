// Chat tabs and lines: header and line texts, notification order, the
// 2000-line cap and byte budget with history inserted above them, a held
// tab's batch, range changes of the observable list, and the list models
// over lines and tabs (checked by QAbstractItemModelTester).
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QPointer>
#include <QSignalSpy>
#include <QTimeZone>
#include <algorithm>
#include <ctime>
#include <optional>

#include "app/Models/ChatLineListModel.h"
#include "app/Models/ChatTab.h"
#include "app/Models/ObjectListModel.h"
#include "app/tests/notification_recorder.h"

namespace Quorvelle::App::Models {
namespace {

using Testing::NotificationRecorder;

// Drives chat tabs through Add, AddSystem, InsertHistory and Hold with Release, and watches them
// from three sides: the property names they notify, the lines and bytes they hold, and the row
// signals of their list model. The row signals show how a change was made, so one insertion of
// many rows can be told from many insertions or a reset. Tests that count signals fill the tab
// first and then clear or create their spies. The last test puts whole tabs into an observable
// list and follows them through a second model.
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
  // Setting the value it already has is silent: the six names expected below come from three real
  // changes at two names each.
  tab.SetHasUnread(true);
  tab.SetHasUnread(false);
  EXPECT_EQ(tab.HeaderText(), "Server");
  EXPECT_EQ(recorder.Take(),
            QStringList({"Title", "HeaderText", "HasUnread", "HeaderText", "HasUnread", "HeaderText"}));
}

// The count a screen reader hears for a tab that is not shown: one per line
// that came meanwhile, gone with the unread mark.
TEST(ChatTabTest, UnreadLinesAreCountedUntilTheTabIsRead) {
  ChatTab tab(ChatTab::kPrivate);
  NotificationRecorder recorder(tab);
  tab.CountUnread();
  tab.CountUnread();
  EXPECT_EQ(tab.UnreadCount(), 2);
  EXPECT_TRUE(tab.HasUnread());
  tab.SetHasUnread(false);
  EXPECT_EQ(tab.UnreadCount(), 0);
  // The first count gives UnreadCount, HasUnread and HeaderText; the second gives UnreadCount
  // alone, as the mark is already set; clearing the mark gives HasUnread and HeaderText, then
  // UnreadCount for the fall to 0.
  EXPECT_EQ(recorder.Take(), QStringList({"UnreadCount", "HasUnread", "HeaderText", "UnreadCount", "HasUnread",
                                          "HeaderText", "UnreadCount"}));
}

TEST(ChatLineTest, SenderTextIsEmptyForSystemLinesAndBracketedOtherwise) {
  ChatLine line;
  line.Sender = QStringLiteral("ann");
  EXPECT_EQ(line.SenderText(), "<ann>");
  // The sender is still "ann", so the empty text comes from the flag and not from a missing name.
  line.IsSystem = true;
  EXPECT_EQ(line.SenderText(), QString());
}

TEST(ChatLineTest, TimeTextIsTheLocalTimeOnA24HourClockWithColons) {
  // A fixed local zone, whatever the machine's.
  const QByteArray previous = qgetenv("TZ");
  qputenv("TZ", "UTC");
  // The C library may keep the zone it read earlier; tzset makes it read TZ again.
  tzset();
  const QDate date(2024, 3, 9);
  EXPECT_EQ(ChatLine({}, {}, false, QDateTime(date, QTime(13, 5, 9), QTimeZone::utc())).TimeText(), "13:05:09");
  // 15:05:09 two hours east of UTC is 13:05:09 in the local zone set above, so the text must be
  // converted and not just printed.
  EXPECT_EQ(ChatLine({}, {}, false, QDateTime(date, QTime(15, 5, 9), QTimeZone(2 * 3600))).TimeText(), "13:05:09");
  EXPECT_EQ(ChatLine({}, {}, false, QDateTime(date, QTime(0, 0, 0), QTimeZone::utc())).TimeText(), "00:00:00");
  EXPECT_EQ(ChatLine({}, {}, false, QDateTime(date, QTime(23, 59, 59), QTimeZone::utc())).TimeText(), "23:59:59");
  qputenv("TZ", previous);
  tzset();
}

TEST(ChatTabTest, AddSystemMakesASenderlessLineOfNow) {
  ChatTab tab(ChatTab::kServer);
  // The line takes its own reading of the clock, so its time is checked to lie between one reading
  // before and one after.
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

  // The rows the model announced, as "first-last" per signal.
  static QStringList Spans(const QSignalSpy& spy) {
    QStringList spans;
    // Both row signals carry the parent, the first row and the last row, so the span is in
    // arguments 1 and 2.
    for (const QList<QVariant>& signal : spy)
      spans << QStringLiteral("%1-%2").arg(signal[1].toInt()).arg(signal[2].toInt());
    return spans;
  }

  // The order of the members matters: the model belongs to the tab, and the tester and spies watch
  // the model, so they are made after it and destroyed before it.
  ChatTab tab_{ChatTab::kChannel};
  ChatLineListModel& model_ = *tab_.LinesModel();
  std::optional<QAbstractItemModelTester> tester_;
  // The spies listen from construction, so they also record the lines a test adds while filling
  // the tab.
  QSignalSpy resets_{&model_, &QAbstractItemModel::modelReset};
  QSignalSpy inserted_{&model_, &QAbstractItemModel::rowsInserted};
  QSignalSpy removed_{&model_, &QAbstractItemModel::rowsRemoved};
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
  // A reset would make a view drop its selection and position, so the trimming has to arrive as
  // row changes.
  EXPECT_EQ(resets_.count(), 0);
}

TEST_F(ChatLinesTest, HistoryGoesAboveTheLinesInOneInsertionAndTheNextLineTrimsFromTheTop) {
  // 1996 lines, three of history and the separator make exactly 2000, so nothing is dropped until
  // the next line comes.
  for (int i = 1; i <= 1996; ++i) tab_.Add(Line(QStringLiteral("o%1").arg(i)));
  CheckTheModelFromNowOn();
  // Each Add of the filling was recorded as an insertion; nothing was removed below the cap, so
  // removed_ is still empty.
  inserted_.clear();
  tab_.InsertHistory({Line(QStringLiteral("h1")), Line(QStringLiteral("h2")), Line(QStringLiteral("h3"))},
                     Line(QStringLiteral("--- earlier messages above ---")));
  ASSERT_EQ(tab_.Lines().Count(), 2000);
  EXPECT_EQ(Spans(inserted_), QStringList({"0-3"}));
  EXPECT_EQ(model_.index(0).data().toString(), "h1");
  EXPECT_EQ(model_.index(3).data().toString(), "--- earlier messages above ---");

  tab_.Add(Line(QStringLiteral("new")));
  ASSERT_EQ(tab_.Lines().Count(), 2000);
  EXPECT_EQ(tab_.Lines().At(0)->Text, "h2");
  EXPECT_EQ(tab_.Lines().At(1999)->Text, "new");
  EXPECT_EQ(model_.rowCount(), 2000);
  // The 2001st line costs one row, the oldest of the history, so h2 is now on top.
  EXPECT_EQ(Spans(removed_), QStringList({"0-0"}));
  EXPECT_EQ(resets_.count(), 0);
}

// History is older than every line shown, so where the cap or the budget
// must drop something, the history's oldest rows go first; what is left goes
// in as one insertion with its separator, or nothing goes in when not even
// one row and the separator fit.
TEST_F(ChatLinesTest, AHistoryKeepsItsNewestRowsWithinTheCapAndTheBudget) {
  struct Row {
    const char* name;
    int before;      // lines in the tab first
    int rounds;      // histories one after another
    int rows;        // rows in each
    int row_length;  // characters of each row's text
    QStringList inserted;
    int count;
    const char* first;  // the top line afterwards
  };
  // With 1 line present, 1999 places are free; the separator takes one, leaving 1998 for history.
  // Of 2500 rows, 0 to 501 are left out and r0.502 comes first. The insertion is 1998 rows and the
  // separator, rows 0 to 1998. With 1999 lines present, the one free place would go to the
  // separator alone, so nothing is inserted.
  const Row rows[] = {
      {"a history within the cap", 1, 1, 5, 2, {"0-5"}, 7, "r0.0"},
      {"a history larger than the cap", 1, 1, 2500, 2, {"0-1998"}, 2000, "r0.502"},
      {"histories in a row find no room", 1, 3, 2500, 2, {"0-1998"}, 2000, "r0.502"},
      {"a full tab takes none", 2000, 1, 5, 2, {}, 2000, "l1"},
      {"room for the separator alone takes none", 1999, 1, 5, 2, {}, 1999, "l1"},
      // Each row holds about 200 kB, so ten of them fill the budget.
      {"long rows meet the budget", 1, 1, 40, 100000, {"0-10"}, 12, "r0.30"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ChatTab tab(ChatTab::kChannel);
    for (int i = 1; i <= row.before; ++i) tab.Add(Line(QStringLiteral("l%1").arg(i)));
    // Made after the filling, so only the histories are counted. In the row with three rounds the
    // first fills the tab, and the other two must add no span.
    QSignalSpy inserted(tab.LinesModel(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(tab.LinesModel(), &QAbstractItemModel::rowsRemoved);
    for (int round = 0; round < row.rounds; ++round) {
      QList<QSharedPointer<ChatLine>> history;
      for (int i = 0; i < row.rows; ++i) {
        const QString text = QStringLiteral("r%1.%2").arg(round).arg(i);
        // Pads with dots up to row_length: "r0.30" gets 99995 of them. A length of 2 is shorter
        // than the label itself, and the max keeps the count from going below zero.
        history << Line(text + QString(std::max<qsizetype>(0, row.row_length - text.size()), u'.'));
      }
      tab.InsertHistory(history, Line(QStringLiteral("--- earlier messages above ---")));
      EXPECT_LE(tab.Lines().Count(), ChatTab::kMaxLines) << "round " << round;
      EXPECT_LE(tab.Bytes(), ChatTab::kMaxBytes) << "round " << round;
    }
    EXPECT_EQ(Spans(inserted), row.inserted);
    // Rows that do not fit must never enter the model, rather than go in and be trimmed again.
    EXPECT_TRUE(removed.isEmpty());
    ASSERT_EQ(tab.Lines().Count(), row.count);
    EXPECT_TRUE(tab.Lines().At(0)->Text.startsWith(QString::fromLatin1(row.first)))
        << tab.Lines().At(0)->Text.left(20).toStdString();
    // The lines that were there stay at the bottom, so the last is still the newest of them.
    EXPECT_EQ(tab.Lines().At(row.count - 1)->Text, QStringLiteral("l%1").arg(row.before));
    if (!row.inserted.isEmpty()) {
      // The separator sits just above the old lines: with 7 rows and 1 old line it is row 5, and
      // row 4 is the newest of the history, r0.4.
      EXPECT_EQ(tab.Lines().At(row.count - row.before - 1)->Text, "--- earlier messages above ---");
      EXPECT_TRUE(tab.Lines().At(row.count - row.before - 2)->Text.startsWith(QStringLiteral("r0.%1").arg(row.rows - 1)));
    }
  }
}

TEST_F(ChatLinesTest, AHeldTabTakesATicksLinesInOneInsertionAndTrimsOnce) {
  struct Row {
    const char* name;
    int before;
    int added;
    QStringList inserted;
    QStringList removed;
    const char* first;
  };
  // At the cap, 200 lines go in below the 2000 and then the top 200 leave, so "201" is first. Of
  // 2500 held lines only the newest 2000, a500 to a2499, are inserted at all; then the 2000 old
  // ones go. Between the two signals the model has more rows than the cap.
  const Row rows[] = {
      {"below the cap", 10, 5, {"10-14"}, {}, "1"},
      {"reaching the cap", 1990, 10, {"1990-1999"}, {}, "1"},
      {"at the cap", 2000, 200, {"2000-2199"}, {"0-199"}, "201"},
      {"more than a tab holds", 2000, 2500, {"2000-3999"}, {"0-1999"}, "a500"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ChatTab tab(ChatTab::kChannel);
    for (int i = 1; i <= row.before; ++i) tab.Add(Line(QString::number(i)));
    QSignalSpy inserted(tab.LinesModel(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(tab.LinesModel(), &QAbstractItemModel::rowsRemoved);
    tab.Hold();
    for (int i = 0; i < row.added; ++i) tab.Add(Line(QStringLiteral("a%1").arg(i)));
    // The lines added since Hold are not in the list yet, so the count is still that of the
    // filling.
    EXPECT_EQ(tab.Lines().Count(), row.before) << "held lines wait";
    tab.Release();
    EXPECT_EQ(Spans(inserted), row.inserted);
    EXPECT_EQ(Spans(removed), row.removed);
    ASSERT_EQ(tab.Lines().Count(), std::min(row.before + row.added, 2000));
    EXPECT_EQ(tab.Lines().At(0)->Text, QString::fromLatin1(row.first));
    EXPECT_EQ(tab.Lines().At(tab.Lines().Count() - 1)->Text, QStringLiteral("a%1").arg(row.added - 1));
  }
}

TEST_F(ChatLinesTest, LongLinesAreBoundByTheByteBudgetKeepingTheNewest) {
  const QString long_text(100000, u'x');
  // Each text takes about 200 kB in UTF-16, and the number at its end tells which lines were kept.
  for (int i = 0; i < 40; ++i) tab_.Add(Line(long_text + QString::number(i)));
  EXPECT_LE(tab_.Bytes(), ChatTab::kMaxBytes);
  EXPECT_LT(tab_.Lines().Count(), 40);
  EXPECT_EQ(tab_.Lines().At(tab_.Lines().Count() - 1)->Text, long_text + QStringLiteral("39"));
  // A line larger than the whole budget is still shown, alone.
  tab_.Add(Line(QString(ChatTab::kMaxBytes, u'y')));
  // kMaxBytes characters take two bytes each, twice the budget, yet the newest line is kept
  // whatever its size.
  EXPECT_EQ(tab_.Lines().Count(), 1);
  tab_.AddSystem(QStringLiteral("short"));
  EXPECT_EQ(tab_.Lines().Count(), 1);
  // The next line makes the oversized one an older line, which is then dropped like any other to
  // get back within the budget.
  EXPECT_EQ(tab_.Lines().At(0)->Text, "short");
  // Five UTF-16 units of two bytes; the dropped lines must have been taken off the sum again.
  EXPECT_EQ(tab_.Bytes(), 5 * 2);
}

TEST_F(ChatLinesTest, TheModelShowsEveryFieldOfALine) {
  // Started on the empty tab, so the tester sees both insertions, the first line of all included.
  CheckTheModelFromNowOn();
  auto line = Line(QStringLiteral("hello"));
  // A QDateTime made without a zone is local time, and TimeText shows local time, so the result is
  // the same in any zone.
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
  // Role names are how QML delegates reach the data, so a changed name breaks them without a
  // compile error.
  EXPECT_EQ(model_.roleNames().value(ChatLineListModel::TimeTextRole), "timeText");
}

TEST(ObjectListModelTest, TabsShowTheirHeaderAndFollowTheirChanges) {
  ObservableList<ChatTab> tabs;
  // The model is given the name of the property to show, so the row text follows what the tab's
  // HeaderText says.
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
  // The local pointer keeps the tab alive after it leaves the list, so the new title is a real
  // change, and the model must no longer be listening: the count stays at 2.
  tabs.Remove(channel.get());
  channel->SetTitle(QStringLiteral("Renamed"));
  EXPECT_EQ(changed.count(), 2);
  EXPECT_EQ(model.rowCount(), 1);
  channel.reset();
  // The local pointer was the last owner, so a null here shows that neither the list nor the model
  // still holds the removed tab.
  EXPECT_TRUE(watched.isNull());
  EXPECT_EQ(resets.count(), 0);
}

}  // namespace
}  // namespace Quorvelle::App::Models
