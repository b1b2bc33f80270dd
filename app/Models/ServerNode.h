#pragma once
// The single root of the server tree: the server's welcome message, its
// slot counts and, after the session lost server events, a notice that the
// roster may be wrong.

#include "app/Models/TreeNode.h"

namespace Quorvelle::App::Models {

class ServerNode : public Quorvelle::App::Models::TreeNode {
  Q_OBJECT
  Q_PROPERTY(QString WelcomeMessage READ WelcomeMessage WRITE SetWelcomeMessage NOTIFY WelcomeMessageChanged)
  Q_PROPERTY(int SlotsUsed READ SlotsUsed WRITE SetSlotsUsed NOTIFY SlotsUsedChanged)
  Q_PROPERTY(int SlotsTotal READ SlotsTotal WRITE SetSlotsTotal NOTIFY SlotsTotalChanged)
  Q_PROPERTY(QString SlotText READ SlotText NOTIFY SlotTextChanged)
  Q_PROPERTY(QString RosterNotice READ RosterNotice NOTIFY RosterNoticeChanged)

 public:
  ServerNode() = default;

  const QString& WelcomeMessage() const { return welcome_message_; }
  void SetWelcomeMessage(const QString& value);
  int SlotsUsed() const { return slots_used_; }
  void SetSlotsUsed(int value);
  int SlotsTotal() const { return slots_total_; }
  void SetSlotsTotal(int value);

  // "used/total", e.g. "3/32".
  QString SlotText() const;

  // Shown beside the slots: "[user list may be out of date]" while set,
  // else empty.
  void SetRosterMayBeStale(bool value);
  QString RosterNotice() const;

 signals:
  void WelcomeMessageChanged();
  void SlotsUsedChanged();
  void SlotsTotalChanged();
  void SlotTextChanged();
  void RosterNoticeChanged();

 private:
  QString welcome_message_;
  int slots_used_ = 0;
  int slots_total_ = 0;
  bool roster_may_be_stale_ = false;
};

}  // namespace Quorvelle::App::Models
