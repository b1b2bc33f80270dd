#pragma once
// One line of a chat tab. Never changed once shown.

#include <QDateTime>
#include <QString>

namespace Quorvelle::App::Models {

class ChatLine {
 public:
  // Timestamp: now, in local time with its offset.
  ChatLine();
  // A sender or text far past what a line can show is kept cut, with the
  // cut mark at its end.
  ChatLine(QString sender, QString text, bool is_system, QDateTime timestamp);

  QString Sender;
  QString Text;
  // A local notice, or a message without a sender uid.
  bool IsSystem = false;
  QDateTime Timestamp;

  // The timestamp in local time as "HH:mm:ss" (24-hour clock, ":" always).
  QString TimeText() const;
  // Empty for a system line, else "<sender>", the sender as one bounded line.
  QString SenderText() const;
  // The text as the chat shows it: bounded, its line breaks kept, nothing
  // in it that could reorder the sender beside it.
  QString ShownText() const;
};

}  // namespace Quorvelle::App::Models
