/*
 * Stores the root's values and announces, beside each count or flag that changes, the text derived
 * from it.
 */
#include "app/Models/ServerNode.h"

namespace Quorvelle::App::Models {

void ServerNode::SetWelcomeMessage(const QString& value) { SetField(welcome_message_, value, "WelcomeMessage"); }

void ServerNode::SetSlotsUsed(int value) {
  // SlotText has no field of its own, so both counts announce it: using a fourth slot turns "3/32"
  // into "4/32".
  if (SetField(slots_used_, value, "SlotsUsed")) OnPropertyChanged("SlotText");
}

void ServerNode::SetSlotsTotal(int value) {
  if (SetField(slots_total_, value, "SlotsTotal")) OnPropertyChanged("SlotText");
}

QString ServerNode::SlotText() const { return QString::number(slots_used_) + u'/' + QString::number(slots_total_); }

void ServerNode::SetRosterMayBeStale(bool value) {
  if (value == roster_may_be_stale_) return;
  roster_may_be_stale_ = value;
  OnPropertyChanged("RosterNotice");
}

QString ServerNode::RosterNotice() const {
  return roster_may_be_stale_ ? QStringLiteral("[user list may be out of date]") : QString();
}

}  // namespace Quorvelle::App::Models
