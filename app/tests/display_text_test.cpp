// Outside text as the window shows it: bounded, one-line fields on one line,
// and no directional control left to reorder what stands around it.
#include <gtest/gtest.h>

#include <utility>

#include "app/Models/DisplayText.h"
#include "app/tests/support/qt_text_printers.h"

namespace Quorvelle::App::Models::DisplayText {
namespace {

// Runs text from outside through OneLine, Name and Message and compares the result with the exact
// text to be shown. OneLine turns breaks and controls into spaces and spells hidden characters as
// codes such as <U+202E>. Name adds codes for spaces at the ends and a placeholder for names with
// nothing to see. Message keeps line breaks and removes overrides instead of spelling them. The
// table tests walk through rows of input and expected text, and each row's name goes into the
// trace, so that a failure says which row broke.
struct Case {
  const char* name;
  QString input;
  QString shown;
};

// Ends a text that was cut. It takes one UTF-16 unit, so kMaxOneLine - 1 units of text and this
// mark fill the bound exactly.
const QString kEllipsis(kOneLineCut);

TEST(DisplayTextTest, OneLineShowsLineBreaksAndControlsAsSpacesAndDirectionalControlsByTheirCode) {
  // Each control gives one space of its own, so a carriage return with a line feed gives two. The
  // row with a NUL passes its length, 11, because the text would otherwise end at the NUL.
  // Directional controls are spelled and not dropped, so the reader sees that something was there.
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
      {"right-to-left override", QStringLiteral(u"admin\u202e)lmth.exe"), QStringLiteral("admin<U+202E>)lmth.exe")},
      {"override of a server name", QStringLiteral(u"\u202eREVRES"), QStringLiteral("<U+202E>REVRES")},
      {"embeddings and pop", QStringLiteral(u"\u202aa\u202bb\u202cc\u202dd"),
       QStringLiteral("<U+202A>a<U+202B>b<U+202C>c<U+202D>d")},
      {"isolates", QStringLiteral(u"\u2066a\u2067b\u2068c\u2069"),
       QStringLiteral("<U+2066>a<U+2067>b<U+2068>c<U+2069>")},
      {"directional marks", QStringLiteral(u"\u200ea\u200fb\u061cc"), QStringLiteral("<U+200E>a<U+200F>b<U+061C>c")},
      {"a lone surrogate", QString(QChar(0xd800)) + u'x', QStringLiteral(u"\ufffdx")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(OneLine(c.input), c.shown);
  }
}

TEST(DisplayTextTest, OneLineShowsInvisibleFormatCharactersByTheirCode) {
  // The same character may stay or be spelled, depending on its neighbours. U+200D stays inside a
  // devanagari word or a joined emoji, but shows as <U+200D> between latin letters, and also after
  // an emoji when a latin letter follows. The category alone cannot decide either: U+0600 is a
  // format character like many of the spelled ones, yet it is drawn, so it stays. Codes have at
  // least four hex digits, as in <U+00AD>, and more where needed, as in <U+E0061>.
  const Case cases[] = {
      {"zero-width space at the end", QStringLiteral(u"admin\u200b"), QStringLiteral("admin<U+200B>")},
      {"zero-width space inside", QStringLiteral(u"Lob\u200bby"), QStringLiteral("Lob<U+200B>by")},
      {"only zero-width characters", QStringLiteral(u"\u200b\u200c\u200d"), QStringLiteral("<U+200B><U+200C><U+200D>")},
      {"joiner between latin letters", QStringLiteral(u"a\u200db"), QStringLiteral("a<U+200D>b")},
      {"word joiner, byte order mark, soft hyphen", QStringLiteral(u"a\u2060b\ufeffc\u00add"),
       QStringLiteral("a<U+2060>b<U+FEFF>c<U+00AD>d")},
      {"invisible operators and hangul filler", QStringLiteral(u"x\u2062y\u3164"),
       QStringLiteral("x<U+2062>y<U+3164>")},
      {"combining grapheme joiner", QStringLiteral(u"a\u034fb"), QStringLiteral("a<U+034F>b")},
      {"variation selector on a latin letter", QStringLiteral(u"a\ufe0f"), QStringLiteral("a<U+FE0F>")},
      {"tag without a flag", QStringLiteral(u"a\U000E0061"), QStringLiteral("a<U+E0061>")},
      {"unassigned default-ignorable plane", QStringLiteral(u"a\U000E0FFF"), QStringLiteral("a<U+E0FFF>")},
      {"non-joiner in a persian word stays", QStringLiteral(u"\u0645\u06cc\u200c\u062e\u0648"),
       QStringLiteral(u"\u0645\u06cc\u200c\u062e\u0648")},
      {"joiner in a devanagari word stays", QStringLiteral(u"\u0915\u094d\u200d\u0937"),
       QStringLiteral(u"\u0915\u094d\u200d\u0937")},
      {"emoji joined into one stays", QStringLiteral(u"\U0001F469\U0001F3FD\u200d\U0001F4BB"),
       QStringLiteral(u"\U0001F469\U0001F3FD\u200d\U0001F4BB")},
      {"emoji presentation selector stays", QStringLiteral(u"\u2764\ufe0f"), QStringLiteral(u"\u2764\ufe0f")},
      {"flag with its tags stays", QStringLiteral(u"\U0001F3F4\U000E0067\U000E0062\U000E007F"),
       QStringLiteral(u"\U0001F3F4\U000E0067\U000E0062\U000E007F")},
      {"ideographic variation stays", QStringLiteral(u"\u845b\U000E0100"), QStringLiteral(u"\u845b\U000E0100")},
      {"emoji joiner before a latin letter", QStringLiteral(u"\u2764\u200da"), QStringLiteral(u"\u2764<U+200D>a")},
      {"interlinear annotation marks", QStringLiteral(u"ali\ufff9c\ufffae\ufffb"),
       QStringLiteral("ali<U+FFF9>c<U+FFFA>e<U+FFFB>")},
      {"private-use characters", QStringLiteral(u"a\ue0f6b\U000F0000"), QStringLiteral("a<U+E0F6>b<U+F0000>")},
      {"object replacement character", QStringLiteral(u"a\ufffcb"), QStringLiteral("a<U+FFFC>b")},
      {"hieroglyph format control", QStringLiteral(u"a\U00013430b"), QStringLiteral("a<U+13430>b")},
      {"a number sign that spans digits is drawn and stays", QStringLiteral(u"\u0600\u0661\u0662"),
       QStringLiteral(u"\u0600\u0661\u0662")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(OneLine(c.input), c.shown);
  }
}

// What a reader sees of a text: everything but the characters that draw
// nothing.
QString Seen(const QString& text) {
  QString seen;
  // Goes by whole code points, so that a character beyond U+FFFF is judged as one and not as two
  // surrogates.
  for (const char32_t c : text.toUcs4()) {
    // A raw "admin" with U+200B after it would come out as plain "admin". The code <U+200B>
    // consists of ordinary characters and passes through.
    if (QChar::category(c) != QChar::Other_Format) seen += QString::fromUcs4(&c, 1);
  }
  return seen;
}

TEST(DisplayTextTest, NamesThatDifferOnlyByInvisibleCharactersLookDifferent) {
  // Some pairs differ only in which hidden character they hold, such as U+200B against U+200D
  // after "bob". One common mark for all hidden characters would make those look alike, so each
  // needs its own code.
  const std::pair<QString, QString> pairs[] = {
      {QStringLiteral("admin"), QStringLiteral(u"admin\u200b")},
      {QStringLiteral("Lobby"), QStringLiteral(u"Lob\u200bby")},
      {QStringLiteral("admin"), QStringLiteral(u"ad\u00admin")},
      {QStringLiteral(u"bob\u200b"), QStringLiteral(u"bob\u200d")},
      {QStringLiteral(u"\u200b"), QStringLiteral(u"\u2060")},
      {QStringLiteral("Lobby"), QStringLiteral(u"\ufeffLobby")},
  };
  for (const auto& [first, second] : pairs) {
    SCOPED_TRACE(second.toStdString());
    EXPECT_NE(Seen(Name(first)), Seen(Name(second)));
  }
}

TEST(DisplayTextTest, SpacesAtTheEndsOfANameShowByTheirCode) {
  // Only the spaces at the ends are spelled, each by its own code and in order. The last two rows
  // meet the bound. A code takes 8 units, so after kMaxOneLine - 1 letters it does not fit and the
  // ellipsis takes its place. A hundred leading spaces would need 800 units; kMaxOneLine / 8 - 1
  // whole codes, 7 units of the next and the ellipsis make up kMaxOneLine. A code may thus be cut
  // in the middle.
  const Case cases[] = {
      {"a trailing space", QStringLiteral("alice "), QStringLiteral("alice<U+0020>")},
      {"a trailing no-break space", QStringLiteral(u"alice\u00a0"), QStringLiteral("alice<U+00A0>")},
      {"leading spaces of two kinds", QStringLiteral(u"\u3000 bob"), QStringLiteral("<U+3000><U+0020>bob")},
      {"a line break at the end shows as the space it became", QStringLiteral("carol\n"),
       QStringLiteral("carol<U+0020>")},
      {"spaces inside stay", QStringLiteral("Meeting room"), QStringLiteral("Meeting room")},
      {"a name that fills its bound keeps the bound", QStringLiteral("x").repeated(kMaxOneLine - 1) + u' ',
       QStringLiteral("x").repeated(kMaxOneLine - 1) + kEllipsis},
      {"many leading spaces end in the ellipsis", QStringLiteral(" ").repeated(100) + u'x',
       QStringLiteral("<U+0020>").repeated(kMaxOneLine / 8 - 1) + QStringLiteral("<U+0020").left(7) + kEllipsis},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Name(c.input), c.shown);
  }
}

TEST(DisplayTextTest, ANameWithNothingToSeeShowsThePlaceholder) {
  // Turned into a QString so that it can stand in the rows as expected text.
  const QString blank = kBlankName.toString();
  // An empty name stays empty, so a caller can still tell "no name" from a name that shows
  // nothing. The placeholder appears only when no visible character is left: one letter is enough
  // to avoid it, and so is a zero-width character, because its code can be seen.
  const Case cases[] = {
      {"empty stays empty", QString(), QString()},
      {"spaces", QStringLiteral("   "), blank},
      {"no-break and ideographic spaces", QStringLiteral(u"\u00a0\u3000"), blank},
      {"braille blank", QStringLiteral(u"\u2800\u2800"), blank},
      {"line breaks and controls", QStringLiteral("\n\t\x01"), blank},
      {"combining marks without a base", QStringLiteral(u"\u0301\u0302"), blank},
      {"only a right-to-left override shows its code", QStringLiteral(u"\u202e"), QStringLiteral("<U+202E>")},
      {"a visible letter between spaces", QStringLiteral(" a "), QStringLiteral("<U+0020>a<U+0020>")},
      {"zero-width characters show their codes", QStringLiteral(u"\u200b"), QStringLiteral("<U+200B>")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Name(c.input), c.shown);
  }
}

TEST(DisplayTextTest, CombiningMarksAreLimitedOnEachCharacter) {
  const QString acute(1, QChar(0x0301));
  // As many marks as one character may keep. The expected texts are built from the constant and
  // follow it if it changes.
  const QString four = acute.repeated(kMaxMarksPerBase);
  // Marks past the limit are dropped and the text goes on: 300 accents on the 'e' shrink to the
  // limit, and the 'x' after them stays. The count starts again at each letter, and marks before
  // any letter have a count of their own. The vietnamese and hebrew rows guard real words, with
  // two and three marks on a letter, against too low a limit.
  const Case cases[] = {
      {"hundreds on one letter", u'e' + acute.repeated(300) + u'x', u'e' + four + u'x'},
      {"the limit on each letter", u'a' + acute.repeated(9) + u'b' + acute.repeated(9), u'a' + four + u'b' + four},
      {"enclosing marks count too", u'a' + QString(8, QChar(0x20dd)), u'a' + QString(kMaxMarksPerBase, QChar(0x20dd))},
      {"marks before any letter", acute.repeated(9) + u'a', four + u'a'},
      {"vietnamese keeps its two", QStringLiteral(u"Vi\u0065\u0323\u0302t"), QStringLiteral(u"Vi\u0065\u0323\u0302t")},
      {"hebrew points and accent", QStringLiteral(u"\u05e9\u05c1\u05b8\u0591\u05dc"),
       QStringLiteral(u"\u05e9\u05c1\u05b8\u0591\u05dc")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(OneLine(c.input), c.shown);
    // The limit is the same for both shapers, so one expected text serves for both.
    EXPECT_EQ(Message(c.input), c.shown);
  }
  // A line break starts a new count, as any other character does.
  EXPECT_EQ(Message(u'a' + acute.repeated(9) + u'\n' + acute.repeated(9)), u'a' + four + u'\n' + four);
}

TEST(DisplayTextTest, OneLineKeepsAtMostTheBoundAndEndsACutTextWithAnEllipsis) {
  const QString full(kMaxOneLine, u'w');
  const QString emoji = QStringLiteral(u"😀");
  // The bound counts what is shown and not what came in, so 1000 overrides fill it with codes of 8
  // units each. In the last row, kMaxOneLine - 2 letters leave one unit before the ellipsis, but
  // an emoji needs two. It is left out whole, and the result is one unit shorter than the bound.
  const Case cases[] = {
      {"exactly the bound", full, full},
      {"one more", full + u'x', QString(kMaxOneLine - 1, u'w') + kEllipsis},
      {"a megabyte", QString(1 << 20, u'w'), QString(kMaxOneLine - 1, u'w') + kEllipsis},
      {"codes in sight count", QStringLiteral(u"\u202e").repeated(1000) + full,
       QStringLiteral("<U+202E>").repeated(kMaxOneLine / 8 - 1) + QStringLiteral("<U+202E").left(7) + kEllipsis},
      {"a pair is never split", QString(kMaxOneLine - 2, u'w') + emoji + emoji,
       QString(kMaxOneLine - 2, u'w') + kEllipsis},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString shown = OneLine(c.input);
    EXPECT_EQ(shown, c.shown);
    // Checked apart from the expected text, so that a mistake in a row cannot hide a result that
    // is too long.
    EXPECT_LE(shown.size(), kMaxOneLine);
  }
}

TEST(DisplayTextTest, MessageKeepsItsLineBreaksButNothingThatReorders) {
  // Differs from OneLine in three ways: a carriage return with a line feed becomes one break and
  // not two characters, overrides and isolates vanish without a code, and the marks U+200E and
  // U+200F stay as they are. The length 6 carries the text past its NUL.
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
  // The cut mark counts towards the bound, so a text that is too long keeps kMaxMessage -
  // mark.size() units of its own.
  const QString mark = kMessageCut.toString();
  // Five breaks more than allowed. These turn into spaces one for one, so the text is neither cut
  // nor shortened.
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
  // A second pass must not cut a cut text again, nor spell what the first pass left. Several
  // inputs therefore end close to the bound. With kMaxOneLine - 3 letters before U+200B, only "<U"
  // of its code fits before the ellipsis. The joined emoji checks that a cut leaves no lone joiner
  // behind, which the next pass would spell as <U+200D>.
  const QString inputs[] = {
      QString(1 << 16, u'w'),
      QStringLiteral(u"a\r\n\u202eb\u2028c\x01"),
      QString(kMaxMessageLineBreaks * 2, u'\r'),
      QString(kMaxOneLine - 1, u'w') + QStringLiteral(u"😀😀"),
      QString(kMaxOneLine - 2, u'w') + QStringLiteral(u"\u2764\u200d\U0001F525"),
      QString(kMaxOneLine - 3, u'w') + QStringLiteral(u"\u200b"),
      QStringLiteral(u"e") + QString(300, QChar(0x0301)) + QStringLiteral(u"\u200b\u0645\u200c\u062e"),
  };
  for (const QString& input : inputs) {
    // Shortened for the trace, since the first input alone has 65,536 letters.
    SCOPED_TRACE(input.left(20).toStdString());
    EXPECT_EQ(OneLine(OneLine(input)), OneLine(input));
    EXPECT_EQ(Message(Message(input)), Message(input));
  }
}

}  // namespace
}  // namespace Quorvelle::App::Models::DisplayText
