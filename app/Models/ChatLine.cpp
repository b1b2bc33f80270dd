#include "app/Models/ChatLine.h"

namespace Quorvelle::App::Models {

ChatLine::ChatLine() : Timestamp(QDateTime::currentDateTime()) {}

ChatLine::ChatLine(QString sender, QString text, bool is_system, QDateTime timestamp)
    : Sender(std::move(sender)), Text(std::move(text)), IsSystem(is_system), Timestamp(std::move(timestamp)) {}

QString ChatLine::TimeText() const { return Timestamp.toLocalTime().toString(QStringLiteral("HH:mm:ss")); }

QString ChatLine::SenderText() const { return IsSystem ? QString() : u'<' + Sender + u'>'; }

}  // namespace Quorvelle::App::Models
