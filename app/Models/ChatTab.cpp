#include "app/Models/ChatTab.h"

#include "app/Models/DisplayText.h"

namespace Quorvelle::App::Models {

void ChatTab::SetTitle(const QString& value) {
  if (SetField(title_, value, "Title")) OnPropertyChanged("HeaderText");
}

void ChatTab::SetHasUnread(bool value) {
  if (SetField(has_unread_, value, "HasUnread")) OnPropertyChanged("HeaderText");
}

QString ChatTab::HeaderText() const {
  const QString shown = DisplayText::OneLine(title_);
  return has_unread_ ? shown + QStringLiteral(" *") : shown;
}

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
