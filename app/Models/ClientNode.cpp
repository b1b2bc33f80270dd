/*
 * Turns a client's flags into one status colour and a list of status words. Both are worked out on
 * each read and not stored, so a setter must announce whichever of the two its flag feeds. When
 * the value is unchanged nothing is announced.
 */
#include "app/Models/ClientNode.h"

#include <QStringList>

namespace Quorvelle::App::Models {

namespace {

// ARGB values: fromRgba takes the alpha from the top byte, so FF keeps them opaque.
constexpr QRgb kCannotSpeakColour = 0xFF696969;  // dim grey
constexpr QRgb kMutedColour = 0xFFCD5C5C;        // indian red
constexpr QRgb kAwayColour = 0xFFDAA520;         // goldenrod
constexpr QRgb kTalkingColour = 0xFF32CD32;      // lime green
constexpr QRgb kIdleColour = 0xFF808080;         // grey

}  // namespace

void ClientNode::SetStatusFlag(bool& field, bool value, const char* name) {
  if (!SetField(field, value, name)) return;
  OnPropertyChanged("StatusBrush");
  OnPropertyChanged("StatusText");
}

void ClientNode::SetIsTalking(bool value) {
  if (SetField(is_talking_, value, "IsTalking")) OnPropertyChanged("StatusBrush");
}

void ClientNode::SetIsSelf(bool value) {
  if (is_self_ == value) return;
  is_self_ = value;
  // IsSelf has no signal of its own: its property notifies through StatusTextChanged, as does the
  // text that gains "(you)".
  emit StatusTextChanged();
}

void ClientNode::SetInputMuted(bool value) { SetStatusFlag(input_muted_, value, "InputMuted"); }

void ClientNode::SetOutputMuted(bool value) { SetStatusFlag(output_muted_, value, "OutputMuted"); }

void ClientNode::SetAway(bool value) { SetStatusFlag(away_, value, "Away"); }

void ClientNode::SetLocallyMuted(bool value) { SetStatusFlag(locally_muted_, value, "LocallyMuted"); }

void ClientNode::SetIsAdminUser(bool value) {
  if (SetField(is_admin_user_, value, "IsAdminUser")) OnPropertyChanged("StatusText");
}

void ClientNode::SetCanSpeak(bool value) {
  if (!SetField(can_speak_, value, "CanSpeak")) return;
  OnPropertyChanged("StatusText");
  OnPropertyChanged("StatusBrush");
}

QColor ClientNode::StatusBrush() const {
  // The order decides: a client both away and talking gets goldenrod, not lime green.
  if (!can_speak_) return QColor::fromRgba(kCannotSpeakColour);
  if (locally_muted_ || output_muted_ || input_muted_) return QColor::fromRgba(kMutedColour);
  if (away_) return QColor::fromRgba(kAwayColour);
  if (is_talking_) return QColor::fromRgba(kTalkingColour);
  return QColor::fromRgba(kIdleColour);
}

// Asks the colour and not is_talking_, so a client talking while muted gives false. This needs the
// talking colour to differ from the other four.
bool ClientNode::ShowsTalking() const { return StatusBrush() == QColor::fromRgba(kTalkingColour); }

QString ClientNode::StatusText() const {
  QStringList words;
  if (is_admin_user_) words << QStringLiteral("admin");
  if (!can_speak_) words << QStringLiteral("cannot speak");
  if (locally_muted_) words << QStringLiteral("muted locally");
  if (input_muted_) words << QStringLiteral("microphone off");
  if (output_muted_) words << QStringLiteral("speakers off");
  if (away_) words << QStringLiteral("away");
  const QString status = words.join(QStringLiteral(", "));
  if (!is_self_) return status;
  // An admin who is away reads "(you) admin, away" on the user's own row; without words there is
  // no trailing space.
  return status.isEmpty() ? QStringLiteral("(you)") : QStringLiteral("(you) ") + status;
}

}  // namespace Quorvelle::App::Models
