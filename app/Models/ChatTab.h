#pragma once
// One chat tab (server, channel or private) with its lines, oldest first.
// Add keeps at most 2000 lines; history inserted straight into Lines skips
// the cap until the next Add trims from the top. Views read the lines
// through the tab's own list model, which lives exactly as long as they do.

#include <QString>
#include <cstdint>

#include "app/Models/ChatLine.h"
#include "app/Models/ChatLineListModel.h"
#include "app/Models/ObservableList.h"
#include "app/Models/ViewModelBase.h"

namespace Quorvelle::App::Models {

class ChatTab : public Quorvelle::App::ViewModels::ViewModelBase {
  Q_OBJECT
  Q_PROPERTY(QString Title READ Title WRITE SetTitle NOTIFY TitleChanged)
  Q_PROPERTY(bool HasUnread READ HasUnread WRITE SetHasUnread NOTIFY HasUnreadChanged)
  Q_PROPERTY(QString HeaderText READ HeaderText NOTIFY HeaderTextChanged)
  Q_PROPERTY(Quorvelle::App::Models::ChatLineListModel* Lines READ LinesModel CONSTANT)
  Q_PROPERTY(int Kind READ Kind CONSTANT)

 public:
  // The chat scopes, also the kinds of tab.
  static constexpr int kPrivate = 1;
  static constexpr int kChannel = 2;
  static constexpr int kServer = 3;
  static constexpr int kMaxLines = 2000;

  explicit ChatTab(int kind) : kind_(kind), lines_model_(lines_) {}

  int Kind() const { return kind_; }

  // Plain fields without notification.
  QString PartnerUid;
  uint64_t ChannelId = 0;
  uint16_t PartnerClientId = 0;

  const QString& Title() const { return title_; }
  void SetTitle(const QString& value);
  bool HasUnread() const { return has_unread_; }
  void SetHasUnread(bool value);
  // The title, with " *" after it while unread.
  QString HeaderText() const;

  ChatLineList& Lines() { return lines_; }
  const ChatLineList& Lines() const { return lines_; }
  ChatLineListModel* LinesModel() { return &lines_model_; }

  // Appends, then drops the oldest line while there are more than 2000.
  void Add(QSharedPointer<ChatLine> line);
  // A local notice: a system line with the time now.
  void AddSystem(const QString& text);

 signals:
  void TitleChanged();
  void HasUnreadChanged();
  void HeaderTextChanged();

 private:
  const int kind_;
  QString title_;
  bool has_unread_ = false;
  ChatLineList lines_;
  ChatLineListModel lines_model_;
};

}  // namespace Quorvelle::App::Models
