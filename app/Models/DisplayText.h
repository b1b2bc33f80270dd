#pragma once
// How text from outside (a server, the sign-in service) is shaped before the
// window lays it out. Layout cost grows faster than the text (a megabyte
// without spaces held the interface thread for half a minute), line breaks
// let a name draw over its neighbours, and bidirectional controls let a name
// reorder what stands around it ("admin" + U+202E + ")lmth.exe" reads as
// "adminexe.html("). The stored text stays whole for whatever needs it; only
// what is shown goes through here.

#include <QString>
#include <QStringView>

namespace Quorvelle::App::Models::DisplayText {

// Names, titles, topics, uids, status texts: about three times the widest
// panel at the default font, so any real name shows whole and a view still
// lays it out in well under a millisecond.
inline constexpr qsizetype kMaxOneLine = 256;
// A chat or system line: some fifty wrapped rows at the chat's 820 pixels,
// more than the chat area shows at once.
inline constexpr qsizetype kMaxMessage = 4000;
// Line breaks a message keeps; later ones show as spaces, so one message
// cannot push the whole chat out of sight with empty rows.
inline constexpr int kMaxMessageLineBreaks = 100;

// What a shortened one-line text ends with.
inline constexpr char16_t kOneLineCut = u'\u2026';
// What a shortened message ends with.
inline constexpr QStringView kMessageCut = u" \u2026 [message cut]";
// Combining marks kept on one base character; hundreds stacked on a letter
// draw far above and below its line, over the rows around it.
inline constexpr int kMaxMarksPerBase = 4;
// What a name shows when nothing of it would be seen.
inline constexpr QStringView kBlankName = u"(no visible name)";

// One line: every control character and line break (LF, CR, VT, FF, NEL,
// U+2028, U+2029) shows as a space; every invisible format character
// (zero-width space, word joiner, BOM, soft hyphen, interlinear annotation
// marks, and the bidirectional embeddings, overrides, isolates and marks:
// any default-ignorable code point or format character that draws nothing),
// every private-use character and U+FFFC show as their code in sight,
// "<U+200B>", so that two names that differ only by one do not look the
// same, and nothing is left to reorder the text. Joiners between letters of a
// script that joins, and variation selectors and tags that finish an emoji,
// stay as they are: there they change what is seen. At most
// kMaxMarksPerBase combining marks on one character; at most kMaxOneLine
// UTF-16 units, the last one kOneLineCut when the text was longer. A lone
// surrogate shows as U+FFFD.
QString OneLine(QStringView text);

// A name (of a user, channel or server) as OneLine shows it, with the
// spaces before and after it (U+0020, U+00A0 and the other spaces) shown by
// their code, "alice<U+0020>"; or kBlankName when it has characters but none
// of them would be seen (spaces, lone marks). A name that is not there at
// all stays empty. At most kMaxOneLine UTF-16 units, as OneLine.
QString Name(QStringView text);

// A chat or system line: keeps its line breaks (each as LF, CR LF counting as
// one) up to kMaxMessageLineBreaks, and its tabs and directional marks; other
// control characters show as a space; embeddings, overrides and isolates are
// dropped, so the text cannot reorder the sender beside it. At most
// kMaxMarksPerBase combining marks on one character and kMaxMessage UTF-16
// units, ending with kMessageCut when it was longer.
QString Message(QStringView text);

}  // namespace Quorvelle::App::Models::DisplayText
