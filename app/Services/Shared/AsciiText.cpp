/*
 * Compares two texts one UTF-16 unit at a time after folding A-Z to a-z, so different lengths
 * never match and "É" differs from "é".
 */
#include "app/Services/Shared/AsciiText.h"

namespace Quorvelle::App::Services {

namespace {

char16_t AsciiLower(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + (u'a' - u'A')) : c; }

}  // namespace

bool EqualsIgnoringAsciiCase(QStringView a, QStringView b) {
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i].unicode()) != AsciiLower(b[i].unicode())) return false;
  }
  return true;
}

}  // namespace Quorvelle::App::Services
