// No character of the whole of Unicode vanishes from a name as the window
// draws it: every code point, placed in a name between two letters, either
// takes room of its own on the line or is a mark drawn on the letter before
// it. The window's font and its fallbacks decide what is drawn as nothing,
// so the check asks them, not a list of our own.
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QStringList>

#include "app/Models/DisplayText.h"

namespace Quorvelle::App::Views {
namespace {

using Models::DisplayText::Name;

bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// A mark stacks on its base: it takes no room on the line and still shows.
bool IsMarkOnItsBase(const QString& shown) {
  if (shown.isEmpty() || shown.size() > 2) return false;
  const QChar::Category category = QChar::category(shown.toUcs4().front());
  return category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing;
}

TEST(NamesDrawnTest, NoCodePointInANameIsDrawnAsNothing) {
  const QFontMetricsF metrics(QGuiApplication::font());
  const qreal bare = metrics.horizontalAdvance(QStringLiteral("xx"));
  QStringList vanished;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (IsSurrogate(c)) continue;
    // Not fromUcs4: it takes a leading U+FEFF for a byte order mark.
    QString name(u'x');
    if (QChar::requiresSurrogates(c)) {
      name += QChar(QChar::highSurrogate(c));
      name += QChar(QChar::lowSurrogate(c));
    } else {
      name += QChar(static_cast<char16_t>(c));
    }
    name += u'x';
    const QString shown = Name(name);
    const QString middle = shown.mid(1, shown.size() - 2);
    if (IsMarkOnItsBase(middle)) continue;
    if (metrics.horizontalAdvance(shown) <= bare) {
      vanished << QStringLiteral("U+%1").arg(static_cast<uint>(c), 4, 16, QLatin1Char('0')).toUpper();
    }
  }
  EXPECT_TRUE(vanished.isEmpty()) << vanished.size() << " code points drawn as nothing, among them: "
                                  << vanished.mid(0, 40).join(u' ').toStdString();
}

}  // namespace
}  // namespace Quorvelle::App::Views
