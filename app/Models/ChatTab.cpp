/*
 * Takes in chat lines and drops the oldest once a tab is over its limits. Add parks a line in
 * waiting_ while the tab is held, and otherwise appends and trims at once; Release moves the
 * parked lines in as one range. These methods don't touch the byte total themselves: the two list
 * handlers in the constructor keep it as rows come and go, and Trim and InsertHistory rely on it
 * being current.
 */
#include "app/Models/ChatTab.h"

#include <algorithm>

#include "app/Models/DisplayText.h"

namespace Quorvelle::App::Models {

namespace {

qsizetype BytesOf(const ChatLine& line) {
  return (line.Sender.size() + line.Text.size()) * static_cast<qsizetype>(sizeof(QChar));
}

}  // namespace

ChatTab::ChatTab(int kind) : kind_(kind), lines_model_(lines_) {
  connect(&lines_, &ObservableListBase::Inserted, this, [this](int first, int last) {
    for (int row = first; row <= last; ++row) bytes_ += BytesOf(*lines_.At(row));
  });
  // Subtracted before the removal, while the row numbers still name the leaving lines.
  connect(&lines_, &ObservableListBase::AboutToRemove, this, [this](int first, int last) {
    for (int row = first; row <= last; ++row) bytes_ -= BytesOf(*lines_.At(row));
  });
}

void ChatTab::SetTitle(const QString& value) {
  if (SetField(title_, value, "Title")) OnPropertyChanged("HeaderText");
}

void ChatTab::SetHasUnread(bool value) {
  if (SetField(has_unread_, value, "HasUnread")) OnPropertyChanged("HeaderText");
  if (!value) SetField(unread_count_, 0, "UnreadCount");
}

void ChatTab::CountUnread() {
  // A count past any tab's lines says nothing more.
  if (unread_count_ < kMaxLines) SetField(unread_count_, unread_count_ + 1, "UnreadCount");
  SetHasUnread(true);
}

QString ChatTab::HeaderText() const {
  const QString shown = DisplayText::Name(title_);
  return has_unread_ ? shown + QStringLiteral(" *") : shown;
}

void ChatTab::Add(LinePtr line) {
  if (!line) return;
  if (held_) {
    waiting_.append(std::move(line));
    return;
  }
  lines_.Append(std::move(line));
  Trim();
}

void ChatTab::AddSystem(const QString& text) {
  Add(LinePtr::create(QString(), text, true, QDateTime::currentDateTime()));
}

void ChatTab::InsertHistory(QList<LinePtr> rows, LinePtr separator) {
  rows.removeAll(LinePtr());
  if (rows.isEmpty() || !separator) return;
  // History is older than every line shown, so what the cap and the budget
  // leave room for are its newest rows; with no room for one row and the
  // separator nothing goes in.
  const int room = kMaxLines - lines_.Count() - 1;
  qsizetype bytes = bytes_ + BytesOf(*separator);
  qsizetype first = rows.size();
  // Walks back from the newest row. With 1990 lines shown room is 9, so nine rows and the
  // separator make exactly 2000; a full tab gives -1 and the loop does not run.
  while (first > 0 && rows.size() - first < room) {
    const qsizetype row_bytes = BytesOf(*rows[first - 1]);
    if (bytes + row_bytes > kMaxBytes) break;
    bytes += row_bytes;
    --first;
  }
  if (first == rows.size()) return;
  rows.remove(0, first);
  rows.append(std::move(separator));
  lines_.InsertRange(0, std::move(rows));
}

void ChatTab::Hold() { held_ = true; }

void ChatTab::Release() {
  held_ = false;
  if (waiting_.isEmpty()) return;
  QList<LinePtr> lines;
  // Empties waiting_ before the list signals the insertion, so no line can go in twice.
  lines.swap(waiting_);
  // Lines the cap would drop at once never reach the view.
  if (lines.size() > kMaxLines) lines.remove(0, lines.size() - kMaxLines);
  lines_.AppendRange(std::move(lines));
  Trim();
}

void ChatTab::Trim() {
  const int count = lines_.Count();
  int drop = std::max(0, count - kMaxLines);
  // A forecast, since bytes_ itself falls only when RemoveRange sets off the handler. At 2001
  // lines drop starts at 1, then grows while the rest is over budget, stopping short of the newest
  // line.
  qsizetype kept = bytes_;
  for (int row = 0; row < drop; ++row) kept -= BytesOf(*lines_.At(row));
  while (kept > kMaxBytes && drop < count - 1) kept -= BytesOf(*lines_.At(drop++));
  if (drop > 0) lines_.RemoveRange(0, drop - 1);
}

}  // namespace Quorvelle::App::Models
