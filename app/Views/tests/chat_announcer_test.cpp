// What the chat's announcer reads out: the lines added after the others, with
// their sender, never stored history put in above them; a flood read in few
// announcements that lose no line and repeat none, counted past a bound.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <map>

#include "app/Models/ChatTab.h"
#include "app/Views/ChatAnnouncer.h"

namespace Quorvelle::App::Views {
namespace {

using Models::ChatLine;
using Models::ChatTab;

QSharedPointer<ChatLine> Line(const QString& sender, const QString& text) {
  auto line = QSharedPointer<ChatLine>::create();
  line->Sender = sender;
  line->Text = text;
  return line;
}

// Waits (bounded) for the announcer's next announcement; its text.
QString Next(ChatAnnouncer& announcer) {
  QSignalSpy told(&announcer, &ChatAnnouncer::textChanged);
  return told.wait(ChatAnnouncer::kGapMs * 2) ? announcer.text() : QStringLiteral("(nothing told)");
}

TEST(ChatAnnouncerTest, ReadsNewLinesButNotHistory) {
  ChatTab tab(ChatTab::kChannel);
  ChatAnnouncer announcer;
  announcer.setLines(tab.LinesModel());
  QSignalSpy told(&announcer, &ChatAnnouncer::textChanged);

  // The first line is told at once.
  tab.Add(Line(QStringLiteral("Echo"), QStringLiteral("hello")));
  EXPECT_EQ(announcer.text(), QStringLiteral("<Echo> hello"));
  tab.AddSystem(QStringLiteral("bob joined"));
  EXPECT_EQ(Next(announcer), QStringLiteral("bob joined"));
  // A tick's lines arrive together and are read together, oldest first.
  tab.Hold();
  tab.Add(Line(QStringLiteral("ann"), QStringLiteral("one")));
  tab.Add(Line(QStringLiteral("bob"), QStringLiteral("two")));
  tab.Release();
  EXPECT_EQ(Next(announcer), QStringLiteral("<ann> one\n<bob> two"));
  EXPECT_EQ(told.count(), 3);

  tab.InsertHistory({Line(QStringLiteral("old"), QStringLiteral("stored"))}, Line(QString(), QStringLiteral("---")));
  EXPECT_EQ(Next(announcer), QStringLiteral("(nothing told)")) << "history was read out as new";

  // Another tab's lines are not this list's.
  ChatTab other(ChatTab::kPrivate);
  announcer.setLines(other.LinesModel());
  tab.Add(Line(QStringLiteral("Echo"), QStringLiteral("elsewhere")));
  EXPECT_EQ(Next(announcer), QStringLiteral("(nothing told)"));
}

TEST(ChatAnnouncerTest, PastTheBoundsAFloodIsCountedAndALongLineCut) {
  ChatTab tab(ChatTab::kChannel);
  ChatAnnouncer announcer;
  announcer.setPlace(QStringLiteral("Lobby"));
  announcer.setLines(tab.LinesModel());
  tab.Hold();
  for (int i = 0; i < 40; ++i) tab.Add(Line(QStringLiteral("x"), QString::number(i)));
  tab.Release();
  EXPECT_EQ(announcer.text(), QStringLiteral("40 new lines in Lobby"));

  tab.Add(Line(QStringLiteral("x"), QString(100000, u'a')));
  EXPECT_EQ(Next(announcer).size(), ChatAnnouncer::kMaxCharacters);
  EXPECT_TRUE(announcer.text().endsWith(u'\u2026'));
}

TEST(ChatAnnouncerTest, AFloodIsReadInFewAnnouncementsWithNoLineTwiceOrLost) {
  ChatTab tab(ChatTab::kChannel);
  ChatAnnouncer announcer;
  announcer.setPlace(QStringLiteral("Lobby"));
  announcer.setLines(tab.LinesModel());
  QStringList announcements;
  QObject::connect(&announcer, &ChatAnnouncer::textChanged, [&] { announcements << announcer.text(); });

  // 100 lines over about a second, a few at a time, as the event pump
  // hands them over.
  constexpr int kLines = 100;
  int sent = 0;
  QTimer pump;
  QObject::connect(&pump, &QTimer::timeout, [&] {
    tab.Hold();
    for (int i = 0; i < 3 && sent < kLines; ++i, ++sent) tab.Add(Line(QStringLiteral("x"), QString::number(sent)));
    tab.Release();
    if (sent == kLines) pump.stop();
  });
  QElapsedTimer took;
  took.start();
  pump.start(30);
  ASSERT_TRUE(QTest::qWaitFor([&] { return sent == kLines; }, 10000));
  const qint64 sending = took.elapsed();
  std::map<QString, int> read;
  int counted = 0;
  const auto tally = [&] {
    read.clear();
    counted = 0;
    for (const QString& told : announcements) {
      if (told.endsWith(QStringLiteral(" new lines in Lobby"))) {
        counted += told.section(u' ', 0, 0).toInt();
        continue;
      }
      for (const QString& line : told.split(u'\n')) ++read[line];
    }
    return static_cast<int>(read.size()) + counted;
  };
  // Everything sent is told once the last gap has passed.
  EXPECT_TRUE(QTest::qWaitFor([&] { return tally() >= kLines; }, 5000)) << announcements.join(u'|').toStdString();
  for (const auto& [line, times] : read) EXPECT_EQ(times, 1) << line.toStdString() << " read twice";
  EXPECT_EQ(tally(), kLines) << announcements.join(u'|').toStdString();
  EXPECT_LE(announcements.size(), sending / ChatAnnouncer::kGapMs + 2)
      << "one announcement per gap at most: " << announcements.join(u'|').toStdString();
}

}  // namespace
}  // namespace Quorvelle::App::Views
