/*
 * Turns typed text into a number of seconds, or nothing when it is empty, not plain digits or too
 * large for 64 bits.
 */
#include "app/Commands/BanLength.h"

namespace Quorvelle::App::Commands {

std::optional<int64_t> ParseBanSeconds(const QString& text) {
  const QString digits = text.trimmed();
  if (digits.isEmpty()) return std::nullopt;
  // toLongLong alone would accept a sign, so "-5" is refused here.
  for (const QChar c : digits) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
  }
  bool ok = false;
  const qlonglong seconds = digits.toLongLong(&ok, 10);
  if (!ok) return std::nullopt;
  return static_cast<int64_t>(seconds);
}

}  // namespace Quorvelle::App::Commands
