#include "app/Models/ChatLine.h"

#include "app/Models/DisplayText.h"

namespace Quorvelle::App::Models {

ChatLine::ChatLine() : Timestamp(QDateTime::currentDateTime()) {}

ChatLine::ChatLine(QString sender, QString text, bool is_system, QDateTime timestamp)
    : Sender(std::move(sender)), Text(std::move(text)), IsSystem(is_system), Timestamp(std::move(timestamp)) {}

QString ChatLine::TimeText() const { return Timestamp.toLocalTime().toString(QStringLiteral("HH:mm:ss")); }

QString ChatLine::SenderText() const { return IsSystem ? QString() : u'<' + DisplayText::OneLine(Sender) + u'>'; }

QString ChatLine::ShownText() const { return DisplayText::Message(Text); }

}  // namespace Quorvelle::App::Models
