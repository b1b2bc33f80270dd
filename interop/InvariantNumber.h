#pragma once
// Whole numbers read from text the same way in every locale: the rule of the
// wire format's numeric values, also used for settings, version parts, a
// typed port and a typed ban length. Optional white space, one optional
// sign, decimal digits, optional white space, and nothing else; nothing when
// the value does not fit.

#include <QString>
#include <cstdint>
#include <optional>

namespace Quorvelle::Interop {

std::optional<int64_t> ParseInvariantLong(const QString& text);
std::optional<uint64_t> ParseInvariantULong(const QString& text);

}  // namespace Quorvelle::Interop
