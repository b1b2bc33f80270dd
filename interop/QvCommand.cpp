#include "interop/QvCommand.h"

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

void AddToken(QvCommand& command, const QString& token) {
  if (token.isEmpty()) return;
  const qsizetype equals = token.indexOf(u'=');
  if (equals < 0) {
    command.Rows.last().append({token, QString()});
  } else {
    command.Rows.last().append({token.left(equals), QvCommand::Unescape(token.mid(equals + 1))});
  }
}

const QString* FindInRow(const QvCommand::Row& row, const QString& key) {
  for (const auto& pair : row) {
    if (pair.first == key) return &pair.second;
  }
  return nullptr;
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

QString QvCommand::Unescape(const QString& text) {
  QString plain;
  plain.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c != kBackslash || i + 1 == text.size()) {
      plain.append(c);
      continue;
    }
    const QChar next = text[++i];
    // Outside the table the backslash is dropped and the character kept.
    plain.append(QChar(RawFor(next.unicode()).value_or(next.unicode())));
  }
  return plain;
}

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

QvCommand QvCommand::Parse(const QString& text) {
  QvCommand command;
  command.Rows.clear();
  const qsizetype n = text.size();
  qsizetype i = 0;
  while (i < n && text[i] == u' ') ++i;

  qsizetype first_end = i;
  while (first_end < n && text[first_end] != u' ' && text[first_end] != u'|') ++first_end;
  const QStringView first_token = QStringView(text).mid(i, first_end - i);
  if (first_token.isEmpty() || !first_token.contains(u'=')) {
    command.Name = first_token.toString();
    i = first_end;
  }

  command.Rows.append(Row{});
  QString token;
  for (; i < n; ++i) {
    const QChar c = text[i];
    if (c == u' ') {
      AddToken(command, token);
      token.clear();
    } else if (c == u'|') {
      AddToken(command, token);
      token.clear();
      command.Rows.append(Row{});
    } else if (c == kBackslash && i + 1 < n) {
      token.append(c);
      token.append(text[++i]);
    } else {
      token.append(c);
    }
  }
  AddToken(command, token);
  if (command.Rows.size() >= 2 && command.Rows.last().isEmpty()) command.Rows.removeLast();
  return command;
}

}  // namespace Quorvelle::Interop
