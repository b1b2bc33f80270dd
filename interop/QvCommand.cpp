#include "interop/QvCommand.h"

#include <algorithm>
#include <limits>

#include "interop/InvariantNumber.h"

namespace Quorvelle::Interop {

namespace {

constexpr char16_t kBackslash = u'\\';

// The escape table, shared by writing and reading.
struct EscapeEntry {
  char16_t raw;
  char16_t code;
};
constexpr EscapeEntry kEscapes[] = {
    {u'\a', u'a'}, {u'\b', u'b'}, {u'\t', u't'}, {u'\n', u'n'},  {u'\v', u'v'}, {u'\f', u'f'},
    {u'\r', u'r'}, {u' ', u's'},  {u'/', u'/'},  {u'\\', u'\\'}, {u'|', u'p'},
};

std::optional<char16_t> EscapeCodeFor(char16_t raw) {
  for (const auto& entry : kEscapes) {
    if (entry.raw == raw) return entry.code;
  }
  return std::nullopt;
}

std::optional<char16_t> RawFor(char16_t code) {
  for (const auto& entry : kEscapes) {
    if (entry.code == code) return entry.raw;
  }
  return std::nullopt;
}

// Most values hold no escape: they are copied whole.
QString UnescapeView(QStringView text) {
  if (!text.contains(kBackslash)) return text.toString();
  QString plain;
  plain.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (c != kBackslash || i + 1 == text.size()) {
      plain.append(QChar(c));
      continue;
    }
    const char16_t next = text[++i].unicode();
    // Outside the table the backslash is dropped and the character kept.
    plain.append(QChar(RawFor(next).value_or(next)));
  }
  return plain;
}

// A list event repeats the same few keys in every row: each distinct key is
// made once per parse and shared by the rows.
class KeyCache {
 public:
  const QString& Key(QStringView text) {
    for (const QString& key : keys_) {
      if (key.size() == text.size() && QStringView(key) == text) return key;
    }
    if (keys_.size() < kMaxKeys) return keys_.emplace_back(text.toString());
    scratch_ = text.toString();
    return scratch_;
  }

 private:
  static constexpr qsizetype kMaxKeys = 32;
  QList<QString> keys_;
  QString scratch_;
};

void AddToken(QvCommand::Row& row, QStringView token, KeyCache& keys) {
  if (token.isEmpty()) return;
  const qsizetype equals = token.indexOf(u'=');
  if (equals < 0) {
    row.append({keys.Key(token), QString()});
  } else {
    row.append({keys.Key(token.left(equals)), UnescapeView(token.mid(equals + 1))});
  }
}

const QString* FindInRow(const QvCommand::Row& row, const QString& key) {
  for (const auto& pair : row) {
    if (pair.first == key) return &pair.second;
  }
  return nullptr;
}

// Reads rows of `all` from `at` on, the first one into rows.last(): at most
// max_rows of them (at least one), or to the end of the text. Returns where
// the next row starts (just past the bar that ends the last one read), or
// the text's size once it is all read.
qsizetype ReadRowsFrom(QStringView all, qsizetype at, qsizetype max_rows, QList<QvCommand::Row>& rows) {
  const qsizetype n = all.size();
  KeyCache keys;
  qsizetype read = 1;
  qsizetype token_start = at;
  for (qsizetype i = at; i < n; ++i) {
    const char16_t c = all[i].unicode();
    if (c == u' ' || c == u'|') {
      AddToken(rows.last(), all.mid(token_start, i - token_start), keys);
      token_start = i + 1;
      if (c == u'|') {
        if (read == max_rows) return i + 1;
        ++read;
        // Rows of one list are alike: the next one is made as large.
        const qsizetype width = rows.last().size();
        rows.append(QvCommand::Row{});
        rows.last().reserve(width);
      }
    } else if (c == kBackslash && i + 1 < n) {
      ++i;  // the escaped character never parts tokens
    }
  }
  AddToken(rows.last(), all.mid(token_start, n - token_start), keys);
  // A bar at the very end parts no row from the one before.
  if (rows.size() >= 2 && rows.last().isEmpty()) rows.removeLast();
  return n;
}

}  // namespace

QvCommand& QvCommand::Set(const QString& key, const QString& value) {
  if (Rows.isEmpty()) Rows.append(Row{});
  for (auto& pair : Rows.last()) {
    if (pair.first == key) {
      pair.second = value;
      return *this;
    }
  }
  Rows.last().append({key, value});
  return *this;
}

QvCommand& QvCommand::Set(const QString& key, int64_t value) { return Set(key, QString::number(value)); }

QvCommand& QvCommand::Set(const QString& key, uint64_t value) { return Set(key, QString::number(value)); }

QvCommand& QvCommand::NewRow() {
  Rows.append(Row{});
  return *this;
}

std::optional<QString> QvCommand::Find(const QString& key, int row) const {
  if (row >= 0 && row < Rows.size()) {
    if (const QString* value = FindInRow(Rows[row], key)) return *value;
  }
  if (row != 0 && !Rows.isEmpty()) {
    if (const QString* value = FindInRow(Rows[0], key)) return *value;
  }
  return std::nullopt;
}

int64_t QvCommand::GetLong(const QString& key, int row, int64_t default_value) const {
  const auto value = Find(key, row);
  if (!value) return default_value;
  return ParseInvariantLong(*value).value_or(default_value);
}

uint64_t QvCommand::GetULong(const QString& key, int row, uint64_t default_value) const {
  const auto value = Find(key, row);
  if (!value) return default_value;
  return ParseInvariantULong(*value).value_or(default_value);
}

QString QvCommand::Escape(const QString& text) {
  QString escaped;
  escaped.reserve(text.size());
  for (const QChar c : text) {
    if (const auto code = EscapeCodeFor(c.unicode())) {
      escaped.append(QChar(kBackslash));
      escaped.append(QChar(*code));
    } else {
      escaped.append(c);
    }
  }
  return escaped;
}

QString QvCommand::Unescape(const QString& text) { return UnescapeView(text); }

QString QvCommand::Serialize() const {
  QString text = Name;
  for (qsizetype r = 0; r < Rows.size(); ++r) {
    if (r > 0) text.append(u'|');
    for (qsizetype p = 0; p < Rows[r].size(); ++p) {
      const auto& [key, value] = Rows[r][p];
      if (r == 0 || p > 0) text.append(u' ');
      text.append(key);
      if (!value.isEmpty()) {
        text.append(u'=');
        text.append(Escape(value));
      }
    }
  }
  return text;
}

QvCommand QvCommand::Parse(const QString& text) { return ParseFirstRows(text, std::numeric_limits<qsizetype>::max()); }

QvCommand QvCommand::ParseFirstRows(const QString& text, qsizetype max_rows) {
  QvCommand command;
  const QStringView all(text);
  const qsizetype n = all.size();
  qsizetype i = 0;
  while (i < n && all[i] == u' ') ++i;

  qsizetype first_end = i;
  while (first_end < n && all[first_end] != u' ' && all[first_end] != u'|') ++first_end;
  const QStringView first_token = all.mid(i, first_end - i);
  if (first_token.isEmpty() || !first_token.contains(u'=')) {
    command.Name = first_token.toString();
    i = first_end;
  }
  max_rows = std::max<qsizetype>(1, max_rows);
  // An escaped bar is written as a letter, so every bar parts two rows.
  command.Rows.reserve(std::min(max_rows, all.mid(i).count(u'|') + 1));
  const qsizetype next = ReadRowsFrom(all, i, max_rows, command.Rows);
  if (next < n) {
    command.unread_ = text;
    command.unread_from_ = next;
  }
  return command;
}

void QvCommand::ReadRows(qsizetype max_rows) {
  if (!HasUnreadRows()) return;
  Rows.append(Row{});
  unread_from_ = ReadRowsFrom(unread_, unread_from_, std::max<qsizetype>(1, max_rows), Rows);
  if (!HasUnreadRows()) unread_ = QString();
}

}  // namespace Quorvelle::Interop
