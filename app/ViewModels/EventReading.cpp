/*
 * Turns an event row's seconds into a local-time QDateTime; the default of 0 sends an absent key
 * down the same path as an out-of-range one.
 */
#include "app/ViewModels/EventReading.h"

namespace Quorvelle::App::ViewModels {

namespace {

// 9999-12-31T23:59:59Z.
constexpr int64_t kLastShownSecond = 253402300799;

}  // namespace

QDateTime TimestampOf(const Interop::QvCommand& event, int row) {
  const int64_t seconds = event.GetLong(QStringLiteral("ts"), row, 0);
  if (seconds <= 0 || seconds > kLastShownSecond) return QDateTime::currentDateTime();
  return QDateTime::fromSecsSinceEpoch(seconds);
}

}  // namespace Quorvelle::App::ViewModels
