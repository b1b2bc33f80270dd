#pragma once
// How the event handlers read keys: a key missing from a row is taken from
// row 0; a text defaults when absent and is empty when present without a
// value; a flag is false when absent, true when present without a value,
// else true for a number other than 0; "ts" is seconds since 1970 UTC.

#include <QDateTime>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <limits>

#include "interop/QvCommand.h"

namespace Quorvelle::App::ViewModels {

// The keys of a client's and a channel's id, which most events carry.
inline const QString kClid = QStringLiteral("clid");
inline const QString kCid = QStringLiteral("cid");

inline QString TextOf(const Interop::QvCommand& event, const QString& key, int row = 0,
                      const QString& fallback = QString()) {
  return event.Find(key, row).value_or(fallback);
}

inline bool FlagOf(const Interop::QvCommand& event, const QString& key, int row = 0) {
  const auto value = event.Find(key, row);
  if (!value) return false;
  return value->isEmpty() || event.GetLong(key, row, 0) != 0;
}

// A count (a user limit): the number, held at the ends of the int range
// rather than cut to its low 32 bits.
inline int CountOf(const Interop::QvCommand& event, const QString& key, int row, int fallback) {
  return static_cast<int>(std::clamp<int64_t>(event.GetLong(key, row, fallback), std::numeric_limits<int>::min(),
                                              std::numeric_limits<int>::max()));
}

// The time of "ts" in a row; now when it is absent, not above 0, or past the
// end of year 9999 (no clock shows it, and reading it as now keeps the
// message).
QDateTime TimestampOf(const Interop::QvCommand& event, int row);

}  // namespace Quorvelle::App::ViewModels
