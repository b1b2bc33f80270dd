#pragma once
// One connected client of the server tree; DisplayName is its nickname.
// Talking, mutes, away, admin and voice permission drive its status colour
// and status words.

#include <QColor>
#include <cstdint>

#include "app/Models/TreeNode.h"

namespace Quorvelle::App::Models {

class ClientNode : public Quorvelle::App::Models::TreeNode {
  Q_OBJECT
  Q_PROPERTY(quint16 Id READ Id CONSTANT)
  // The user's own row, which the row's words say.
  Q_PROPERTY(bool IsSelf READ IsSelf NOTIFY StatusTextChanged)
  Q_PROPERTY(bool IsTalking READ IsTalking WRITE SetIsTalking NOTIFY IsTalkingChanged)
  Q_PROPERTY(bool InputMuted READ InputMuted WRITE SetInputMuted NOTIFY InputMutedChanged)
  Q_PROPERTY(bool OutputMuted READ OutputMuted WRITE SetOutputMuted NOTIFY OutputMutedChanged)
  Q_PROPERTY(bool Away READ Away WRITE SetAway NOTIFY AwayChanged)
  Q_PROPERTY(bool LocallyMuted READ LocallyMuted WRITE SetLocallyMuted NOTIFY LocallyMutedChanged)
  Q_PROPERTY(bool IsAdminUser READ IsAdminUser WRITE SetIsAdminUser NOTIFY IsAdminUserChanged)
  Q_PROPERTY(bool CanSpeak READ CanSpeak WRITE SetCanSpeak NOTIFY CanSpeakChanged)
  Q_PROPERTY(QColor StatusBrush READ StatusBrush NOTIFY StatusBrushChanged)
  Q_PROPERTY(QString StatusText READ StatusText NOTIFY StatusTextChanged)
  // Whether the status colour is the talking one, for those who cannot see it.
  Q_PROPERTY(bool ShowsTalking READ ShowsTalking NOTIFY StatusBrushChanged)

 public:
  explicit ClientNode(uint16_t id) : id_(id) {}

  // The client id ("clid"), fixed at creation.
  uint16_t Id() const { return id_; }

  // Plain fields without notification.
  QString Uid;
  uint64_t ChannelId = 0;

  bool IsSelf() const { return is_self_; }
  void SetIsSelf(bool value);

  bool IsTalking() const { return is_talking_; }
  void SetIsTalking(bool value);
  bool InputMuted() const { return input_muted_; }
  void SetInputMuted(bool value);
  bool OutputMuted() const { return output_muted_; }
  void SetOutputMuted(bool value);
  bool Away() const { return away_; }
  void SetAway(bool value);
  bool LocallyMuted() const { return locally_muted_; }
  void SetLocallyMuted(bool value);
  bool IsAdminUser() const { return is_admin_user_; }
  void SetIsAdminUser(bool value);
  bool CanSpeak() const { return can_speak_; }
  void SetCanSpeak(bool value);

  // First rule that applies: cannot speak dim grey, any mute indian red, away
  // goldenrod, talking lime green, else grey.
  QColor StatusBrush() const;
  // "(you)" on the user's own row, then "admin", "cannot speak", "muted locally", "microphone off", "speakers
  // off", "away" as they apply, joined by ", ". Talking shows only in the brush.
  QString StatusText() const;
  bool ShowsTalking() const;

 signals:
  void IsTalkingChanged();
  void InputMutedChanged();
  void OutputMutedChanged();
  void AwayChanged();
  void LocallyMutedChanged();
  void IsAdminUserChanged();
  void CanSpeakChanged();
  void StatusBrushChanged();
  void StatusTextChanged();

 private:
  // A change that shows in both the brush and the words.
  void SetStatusFlag(bool& field, bool value, const char* name);

  const uint16_t id_;
  bool is_self_ = false;
  bool is_talking_ = false;
  bool input_muted_ = false;
  bool output_muted_ = false;
  bool away_ = false;
  bool locally_muted_ = false;
  bool is_admin_user_ = false;
  bool can_speak_ = true;
};

}  // namespace Quorvelle::App::Models
