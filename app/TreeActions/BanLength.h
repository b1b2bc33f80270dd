#pragma once
// The ban length the user typed, in seconds. Only a whole number of at least
// 0 (0 meaning permanent) with white space around it is a length: anything
// else must be asked again, never read as 0, or a typo would ban for ever.

#include <QString>
#include <cstdint>
#include <optional>

namespace Quorvelle::App::TreeActions {

// Decimal digits only (no sign, no group separators), at most INT64_MAX.
std::optional<int64_t> ParseBanSeconds(const QString& text);

}  // namespace Quorvelle::App::TreeActions
