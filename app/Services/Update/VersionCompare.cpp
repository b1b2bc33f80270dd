/*
 * Compares two version texts number by number, after ThreeParts has cut each into exactly three
 * integers.
 */
#include "app/Services/Update/VersionCompare.h"

#include <array>
#include <cstdint>
#include <limits>

#include "interop/InvariantNumber.h"

namespace Quorvelle::App::Services {
namespace {

int32_t ParsePart(QStringView part) {
  const std::optional<int64_t> value = Interop::ParseInvariantLong(part.toString());
  // Out of range counts as unreadable: "1.3000000000.0" compares as 1.0.0.
  if (!value || *value < std::numeric_limits<int32_t>::min() || *value > std::numeric_limits<int32_t>::max()) {
    return 0;
  }
  return static_cast<int32_t>(*value);
}

std::array<int32_t, 3> ThreeParts(QStringView version) {
  std::array<int32_t, 3> parts{};
  qsizetype start = 0;
  for (int32_t& part : parts) {
    // For "1.2" the second pass sets start to 4, past the size of 3, so the third part keeps its
    // initial 0.
    if (start > version.size()) break;
    qsizetype dot = version.indexOf(u'.', start);
    if (dot < 0) dot = version.size();
    part = ParsePart(version.mid(start, dot - start));
    start = dot + 1;
  }
  return parts;
}

}  // namespace

bool IsNewerVersion(QStringView candidate, QStringView current) {
  const auto a = ThreeParts(candidate);
  const auto b = ThreeParts(current);
  for (size_t i = 0; i < a.size(); ++i) {
    // The first differing part decides; equal versions fall through to false.
    if (a[i] != b[i]) return a[i] > b[i];
  }
  return false;
}

}  // namespace Quorvelle::App::Services
