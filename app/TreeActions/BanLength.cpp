#include "app/TreeActions/BanLength.h"

#include "interop/InvariantNumber.h"

namespace Quorvelle::App::TreeActions {

std::optional<int64_t> ParseBanSeconds(const QString& text) {
  // The shared integer reader also takes a sign; a length is written without
  // one, so "-5" and "+5" are asked for again rather than read.
  const QString trimmed = text.trimmed();
  if (trimmed.startsWith(u'-') || trimmed.startsWith(u'+')) return std::nullopt;
  return Interop::ParseInvariantLong(trimmed);
}

}  // namespace Quorvelle::App::TreeActions
