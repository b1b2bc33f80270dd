/*
 * Maps transmit modes to their names and back by searching one shared table, so the two directions
 * cannot disagree about a pair.
 */
#include "interop/InputMode.h"

#include <array>
#include <utility>

namespace Quorvelle::Interop {

namespace {

const std::array<std::pair<InputMode, const char16_t*>, 3> kNames = {{
    {InputMode::VoiceActivation, u"VoiceActivation"},
    {InputMode::PushToTalk, u"PushToTalk"},
    {InputMode::Continuous, u"Continuous"},
}};

}  // namespace

std::optional<QString> InputModeName(InputMode mode) {
  for (const auto& [value, name] : kNames) {
    if (value == mode) return QString::fromUtf16(name);
  }
  // Reached by a number outside the table, such as a cast 7.
  return std::nullopt;
}

std::optional<InputMode> InputModeFromName(const QString& name) {
  for (const auto& [value, known] : kNames) {
    if (name == QStringView(known)) return value;
  }
  return std::nullopt;
}

}  // namespace Quorvelle::Interop
