#include "app/Themes/AccessKeys.h"

namespace Quorvelle::App::Themes {

QString AccessKeys::strip(const QString& header) {
  QString shown;
  shown.reserve(header.size());
  for (qsizetype i = 0; i < header.size(); ++i) {
    if (header[i] == u'&' && i + 1 < header.size()) ++i;
    shown.append(header[i]);
  }
  return shown;
}

}  // namespace Quorvelle::App::Themes
