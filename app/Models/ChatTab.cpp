#include "app/Models/ChatTab.h"

namespace Quorvelle::App::Models {

void ChatTab::SetTitle(const QString& value) {
  if (SetField(title_, value, "Title")) OnPropertyChanged("HeaderText");
}

void ChatTab::SetHasUnread(bool value) {
  if (SetField(has_unread_, value, "HasUnread")) OnPropertyChanged("HeaderText");
}

QString ChatTab::HeaderText() const { return has_unread_ ? title_ + QStringLiteral(" *") : title_; }

void ChatTab::Add(QSharedPointer<ChatLine> line) {
  lines_.Append(std::move(line));
  while (lines_.Count() > kMaxLines) lines_.RemoveAt(0);
}

void ChatTab::AddSystem(const QString& text) {
  auto line = QSharedPointer<ChatLine>::create();
  line->Text = text;
  line->IsSystem = true;
  Add(std::move(line));
}

}  // namespace Quorvelle::App::Models
