// What the chat's announcer reads out: the lines added after the others, with
// their sender, never stored history put in above them, and a flood cut short.
#include <gtest/gtest.h>

#include <QSignalSpy>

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

TEST(ChatAnnouncerTest, ReadsNewLinesButNotHistory) {
  ChatTab tab(ChatTab::kChannel);
  ChatAnnouncer announcer;
  announcer.setLines(tab.LinesModel());
  QSignalSpy told(&announcer, &ChatAnnouncer::textChanged);

  tab.Add(Line(QStringLiteral("Echo"), QStringLiteral("hello")));
  EXPECT_EQ(announcer.text(), QStringLiteral("<Echo> hello"));
  tab.AddSystem(QStringLiteral("bob joined"));
  EXPECT_EQ(announcer.text(), QStringLiteral("bob joined"));
  // A tick's lines arrive together and are read together, oldest first.
  tab.Hold();
  tab.Add(Line(QStringLiteral("ann"), QStringLiteral("one")));
  tab.Add(Line(QStringLiteral("bob"), QStringLiteral("two")));
  tab.Release();
  EXPECT_EQ(announcer.text(), QStringLiteral("<ann> one\n<bob> two"));
  EXPECT_EQ(told.count(), 3);

  tab.InsertHistory({Line(QStringLiteral("old"), QStringLiteral("stored"))}, Line(QString(), QStringLiteral("---")));
  EXPECT_EQ(told.count(), 3) << "history was read out as new";

  // Another tab's lines are not this list's.
  ChatTab other(ChatTab::kPrivate);
  announcer.setLines(other.LinesModel());
  tab.Add(Line(QStringLiteral("Echo"), QStringLiteral("elsewhere")));
  EXPECT_EQ(told.count(), 3);
}

TEST(ChatAnnouncerTest, AFloodIsCutToItsNewestLinesAndABoundedText) {
  ChatTab tab(ChatTab::kChannel);
  ChatAnnouncer announcer;
  announcer.setLines(tab.LinesModel());
  tab.Hold();
  for (int i = 0; i < 50; ++i) tab.Add(Line(QStringLiteral("x"), QString::number(i)));
  tab.Release();
  const QStringList read = announcer.text().split(u'\n');
  ASSERT_EQ(read.size(), ChatAnnouncer::kMaxLines);
  EXPECT_EQ(read.front(), QStringLiteral("<x> 40"));
  EXPECT_EQ(read.back(), QStringLiteral("<x> 49"));

  tab.Add(Line(QStringLiteral("x"), QString(100000, u'a')));
  EXPECT_EQ(announcer.text().size(), ChatAnnouncer::kMaxCharacters);
  EXPECT_TRUE(announcer.text().endsWith(u'\u2026'));
}

}  // namespace
}  // namespace Quorvelle::App::Views
