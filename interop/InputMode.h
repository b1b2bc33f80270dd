#pragma once
// The transmit mode. Its number is what the audio engine receives; the
// settings file stores its member name. Any int is carried unchanged (the
// engine treats an unknown number as voice activation).

#include <QString>
#include <optional>

namespace Quorvelle::Interop {

enum class InputMode : int { VoiceActivation = 0, PushToTalk = 1, Continuous = 2 };

// "VoiceActivation", "PushToTalk" or "Continuous"; nothing for a number
// without a name.
std::optional<QString> InputModeName(InputMode mode);

// The mode a member name names, compared exactly.
std::optional<InputMode> InputModeFromName(const QString& name);

}  // namespace Quorvelle::Interop
