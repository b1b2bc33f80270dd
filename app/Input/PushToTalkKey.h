#pragma once
// The push-to-talk key as the settings name it: a member name of the earlier
// desktop toolkit's key enumeration, spelled exactly ("LeftCtrl"), or that
// member's number ("118"), so settings files written for it keep working.
// Qt reports both sides of a modifier as one key; the side comes from the
// native virtual key, which on X11 (and Wayland) is the keysym.

#include <QString>
#include <optional>

class QKeyEvent;

namespace Quorvelle::App::Input {

// The number of the key the text names; none for a name that is not spelled
// exactly as a member, or a number (optional sign and white space around it)
// of a key outside the table.
std::optional<int> ParsePushToTalkKey(const QString& text);

// Whether a key event comes from that key. Sided keys need the native key of
// their side: an event without one (0) matches neither side.
bool KeyEventIs(int keyNumber, const QKeyEvent& event);

// The keysyms that tell the sides apart.
namespace Keysym {
inline constexpr quint32 kShiftLeft = 0xffe1;
inline constexpr quint32 kShiftRight = 0xffe2;
inline constexpr quint32 kControlLeft = 0xffe3;
inline constexpr quint32 kControlRight = 0xffe4;
inline constexpr quint32 kAltLeft = 0xffe9;
inline constexpr quint32 kAltRight = 0xffea;
inline constexpr quint32 kSuperLeft = 0xffeb;
inline constexpr quint32 kSuperRight = 0xffec;
}  // namespace Keysym

}  // namespace Quorvelle::App::Input
