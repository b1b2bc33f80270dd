// Outside text as the window shows it: bounded, one-line fields on one line,
// and no directional control left to reorder what stands around it.
#include <gtest/gtest.h>

#include "app/Models/DisplayText.h"
#include "app/tests/support/qt_text_printers.h"

namespace Quorvelle::App::Models::DisplayText {
namespace {

struct Case {
  const char* name;
  QString input;
  QString shown;
};

const QString kEllipsis(kOneLineCut);

TEST(DisplayTextTest, OneLineShowsLineBreaksAndControlsAsSpacesAndDropsDirectionalControls) {
  const Case cases[] = {
      {"a plain name", QStringLiteral("Alice"), QStringLiteral("Alice")},
      {"empty", QString(), QString()},
      {"letters of other scripts and emoji", QStringLiteral(u"Zoë 日本 שלום 👩‍💻"),
       QStringLiteral(u"Zoë 日本 שלום 👩‍💻")},
      {"line feed", QStringLiteral("ann\nbob"), QStringLiteral("ann bob")},
      {"carriage return and line feed", QStringLiteral("ann\r\nbob"), QStringLiteral("ann  bob")},
      {"vertical tab and form feed", QStringLiteral("a\vb\fc"), QStringLiteral("a b c")},
      {"line and paragraph separators", QStringLiteral(u"a\u2028b\u2029c"), QStringLiteral("a b c")},
      {"next line", QStringLiteral(u"a\u0085b"), QStringLiteral("a b")},
      {"tab, escape, NUL and DEL", QString::fromUtf16(u"a\tb\x1b[2Jc\0d\x7f", 11), QStringLiteral("a b [2Jc d ")},
      {"right-to-left override", QStringLiteral(u"admin\u202e)lmth.exe"), QStringLiteral("admin)lmth.exe")},
      {"override of a server name", QStringLiteral(u"\u202eREVRES"), QStringLiteral("REVRES")},
      {"embeddings and pop", QStringLiteral(u"\u202aa\u202bb\u202cc\u202dd"), QStringLiteral("abcd")},
      {"isolates", QStringLiteral(u"\u2066a\u2067b\u2068c\u2069"), QStringLiteral("abc")},
      {"directional marks", QStringLiteral(u"\u200ea\u200fb\u061cc"), QStringLiteral("abc")},
      {"zero-width joiner stays", QStringLiteral(u"a\u200db"), QStringLiteral(u"a\u200db")},
      {"a lone surrogate", QString(QChar(0xd800)) + u'x', QStringLiteral(u"\ufffdx")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(OneLine(c.input), c.shown);
  }
}

TEST(DisplayTextTest, OneLineKeepsAtMostTheBoundAndEndsACutTextWithAnEllipsis) {
  const QString full(kMaxOneLine, u'w');
  const QString emoji = QStringLiteral(u"😀");
  const Case cases[] = {
      {"exactly the bound", full, full},
      {"one more", full + u'x', QString(kMaxOneLine - 1, u'w') + kEllipsis},
      {"a megabyte", QString(1 << 20, u'w'), QString(kMaxOneLine - 1, u'w') + kEllipsis},
      {"dropped controls do not count", QString(1000, QChar(0x202e)) + full, full},
      {"a pair is never split", QString(kMaxOneLine - 2, u'w') + emoji + emoji,
       QString(kMaxOneLine - 2, u'w') + kEllipsis},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString shown = OneLine(c.input);
    EXPECT_EQ(shown, c.shown);
    EXPECT_LE(shown.size(), kMaxOneLine);
  }
}

TEST(DisplayTextTest, MessageKeepsItsLineBreaksButNothingThatReorders) {
  const Case cases[] = {
      {"plain", QStringLiteral("hello there"), QStringLiteral("hello there")},
      {"line feeds stay", QStringLiteral("one\ntwo"), QStringLiteral("one\ntwo")},
      {"every break becomes a line feed", QStringLiteral(u"a\r\nb\rc\u2028d\u2029e\vf\fg\u0085h"),
       QStringLiteral("a\nb\nc\nd\ne\nf\ng\nh")},
      {"tabs stay, other controls are spaces", QString::fromUtf16(u"a\tb\x1b\0c", 6), QStringLiteral("a\tb  c")},
      {"overrides and isolates go", QStringLiteral(u"hi \u202eevil\u2066x\u2069"), QStringLiteral("hi evilx")},
      {"directional marks stay", QStringLiteral(u"\u200fשלום\u200e!"), QStringLiteral(u"\u200fשלום\u200e!")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Message(c.input), c.shown);
  }
}

TEST(DisplayTextTest, MessageIsBoundedInLengthAndInLineBreaks) {
  const QString full(kMaxMessage, u'w');
  const QString mark = kMessageCut.toString();
  const QString many_breaks = QString(kMaxMessageLineBreaks + 5, u'\n');
  const Case cases[] = {
      {"exactly the bound", full, full},
      {"one more", full + u'x', QString(kMaxMessage - mark.size(), u'w') + mark},
      {"a megabyte", QString(1 << 20, u'w'), QString(kMaxMessage - mark.size(), u'w') + mark},
      {"breaks past the limit are spaces", many_breaks, QString(kMaxMessageLineBreaks, u'\n') + QString(5, u' ')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString shown = Message(c.input);
    EXPECT_EQ(shown, c.shown);
    EXPECT_LE(shown.size(), kMaxMessage);
  }
}

TEST(DisplayTextTest, ShapingTwiceChangesNothingMore) {
  const QString inputs[] = {
      QString(1 << 16, u'w'),
      QStringLiteral(u"a\r\n\u202eb\u2028c\x01"),
      QString(kMaxMessageLineBreaks * 2, u'\r'),
      QString(kMaxOneLine - 1, u'w') + QStringLiteral(u"😀😀"),
  };
  for (const QString& input : inputs) {
    SCOPED_TRACE(input.left(20).toStdString());
    EXPECT_EQ(OneLine(OneLine(input)), OneLine(input));
    EXPECT_EQ(Message(Message(input)), Message(input));
  }
}

}  // namespace
}  // namespace Quorvelle::App::Models::DisplayText
