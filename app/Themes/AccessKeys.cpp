/*
 * Scans menu headers from left to right, taking each "&" together with the character after it.
 */
#include "app/Themes/AccessKeys.h"

namespace Quorvelle::App::Themes {

QString AccessKeys::strip(const QString& header) {
  QString shown;
  shown.reserve(header.size());
  for (qsizetype i = 0; i < header.size(); ++i) {
    // A final "&" has nothing to mark and is kept.
    if (header[i] == u'&' && i + 1 < header.size()) ++i;
    shown.append(header[i]);
  }
  return shown;
}

QString AccessKeys::key(const QString& header) {
  for (qsizetype i = 0; i + 1 < header.size(); ++i) {
    if (header[i] != u'&') continue;
    // Steps past both halves of "&&", so "A&&B&C" gives "C", not "B".
    ++i;
    if (header[i] != u'&') return QString(header[i]);
  }
  return QString();
}

}  // namespace Quorvelle::App::Themes
