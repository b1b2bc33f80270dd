#pragma once
// One chat tab (server, channel or private) with its lines, oldest first, and
// the one list model views show them through. A tab keeps at most 2000 lines
// and a byte budget after every change; stored history goes in above the
// lines as far as they leave room. While held (one pump tick), added lines
// wait and go in together, so a flood into a full tab costs one insertion
// and one removal per tick.

#include <QList>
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
  Q_PROPERTY(int UnreadCount READ UnreadCount NOTIFY UnreadCountChanged)
  Q_PROPERTY(Quorvelle::App::Models::ChatLineListModel* Lines READ LinesModel CONSTANT)
  Q_PROPERTY(int Kind READ Kind CONSTANT)

 public:
  using LinePtr = QSharedPointer<ChatLine>;

  // The chat scopes, also the kinds of tab.
  static constexpr int kPrivate = 1;
  static constexpr int kChannel = 2;
  static constexpr int kServer = 3;
  static constexpr int kMaxLines = 2000;
  // Text a tab keeps (sender and message, UTF-16), whatever its line count:
  // 2000 lines of about 500 characters fit, so ordinary chat never meets it,
  // while lines near the 1 MiB command size keep a tab at a few megabytes
  // instead of gigabytes.
  static constexpr qsizetype kMaxBytes = qsizetype{2} * 1024 * 1024;
  // One history never holds more rows than a tab shows.
  static constexpr int kMaxHistoryLines = kMaxLines;

  explicit ChatTab(int kind);

  int Kind() const { return kind_; }

  // Plain fields without notification.
  QString PartnerUid;
  uint64_t ChannelId = 0;
  uint16_t PartnerClientId = 0;

  const QString& Title() const { return title_; }
  void SetTitle(const QString& value);
  bool HasUnread() const { return has_unread_; }
  // Clearing it also forgets the count of unread lines.
  void SetHasUnread(bool value);
  // Lines that came while the tab was not shown, since it last was.
  int UnreadCount() const { return unread_count_; }
  // A line came while the tab was not shown: it is unread, one line more.
  void CountUnread();
  // The title as one bounded line, with " *" after it while unread.
  QString HeaderText() const;

  const ChatLineList& Lines() const { return lines_; }
  ChatLineListModel* LinesModel() { return &lines_model_; }
  // Sender and message text held by the lines, in bytes.
  qsizetype Bytes() const { return bytes_; }

  // Appends, then drops the oldest lines while there are more than 2000 or
  // they hold more than the byte budget (the newest line always stays).
  void Add(LinePtr line);
  // A local notice: a system line with the time now.
  void AddSystem(const QString& text);
  // Stored messages, oldest first: as many of the newest as fit under the
  // line cap and the byte budget beside the existing lines, and then the
  // separator line, go in above them in one insertion; nothing when not one
  // row fits. Older rows are not shown.
  void InsertHistory(QList<LinePtr> rows, LinePtr separator);

  // Until Release, added lines wait; Release puts them in as one insertion
  // and trims once.
  void Hold();
  void Release();

 signals:
  void TitleChanged();
  void HasUnreadChanged();
  void HeaderTextChanged();
  void UnreadCountChanged();

 private:
  // Drops the oldest lines, in one removal, down to the cap and the budget.
  void Trim();

  const int kind_;
  QString title_;
  bool has_unread_ = false;
  int unread_count_ = 0;
  bool held_ = false;
  QList<LinePtr> waiting_;
  qsizetype bytes_ = 0;
  ChatLineList lines_;
  // After the lines, which it reads, so it goes first.
  ChatLineListModel lines_model_;
};

}  // namespace Quorvelle::App::Models
