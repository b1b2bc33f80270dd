/*
 * Turns a line of command text into a name with records of pairs, and back. Parsing splits on raw
 * spaces and bars first and unescapes each value only afterwards; writing escapes each value
 * before the separators go around it. Both directions share one escape table, so a space or bar
 * inside a value cannot be taken for a separator. The adding methods work on the last record,
 * while lookups fall back to the first.
 */
#include "core/command.h"

#include <algorithm>

#include "core/text_util.h"

namespace qv {
namespace {

struct Escape {
  char byte;
  char letter;
};

// Every byte that is escaped in a value, with the letter after its backslash.
constexpr Escape kEscapes[] = {{'\a', 'a'}, {'\b', 'b'}, {'\t', 't'}, {'\n', 'n'},  {'\v', 'v'}, {'\f', 'f'},
                               {'\r', 'r'}, {' ', 's'},  {'/', '/'},  {'\\', '\\'}, {'|', 'p'}};

const Escape* escape_for_byte(char byte) {
  for (const Escape& escape : kEscapes) {
    if (escape.byte == byte) return &escape;
  }
  return nullptr;
}

const Escape* escape_for_letter(char letter) {
  for (const Escape& escape : kEscapes) {
    if (escape.letter == letter) return &escape;
  }
  return nullptr;
}

}  // namespace

Command::Command(std::string command_name) : name(std::move(command_name)), records(1) {}

// Bytes outside the table pass through unchanged: "a|b c" becomes "a\pb\sc".
std::string Command::escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char byte : text) {
    if (const Escape* entry = escape_for_byte(byte)) {
      out.push_back('\\');
      out.push_back(entry->letter);
    } else {
      out.push_back(byte);
    }
  }
  return out;
}

std::string Command::unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // The second test keeps the read of the next byte inside the text when a backslash comes last.
    if (text[i] != '\\' || i + 1 == text.size()) {
      out.push_back(text[i]);
      continue;
    }
    const char next = text[++i];
    if (const Escape* entry = escape_for_letter(next)) {
      out.push_back(entry->byte);
    } else {
      out.push_back('\\');
      out.push_back(next);
    }
  }
  return out;
}

std::string Command::serialize() const {
  std::string out = name;
  for (size_t r = 0; r < records.size(); ++r) {
    if (r > 0) out.push_back('|');
    bool first_pair = true;
    for (const auto& [key, value] : records[r]) {
      // Pairs of record 0 follow the name, so even the first needs a space; a later record starts
      // right after its bar, as in "x a=1 b=2|a=3".
      if (r == 0 || !first_pair) out.push_back(' ');
      first_pair = false;
      out += key;
      if (!value.empty()) {
        out.push_back('=');
        out += escape(value);
      }
    }
  }
  return out;
}

// Splits at the first equals sign, so "k=a=b" gives key "k" and value "a=b".
void Command::add_token(std::string& token) {
  if (token.empty()) return;
  const size_t equals = token.find('=');
  if (equals == std::string::npos) {
    records.back().emplace_back(std::move(token), std::string());
  } else {
    records.back().emplace_back(token.substr(0, equals), unescape(std::string_view(token).substr(equals + 1)));
  }
  // The bare-key branch has moved from the token, which leaves its content unspecified until it is
  // cleared.
  token.clear();
}

void Command::parse(std::string_view text, Command& out) {
  out.name.clear();
  out.records.clear();

  size_t pos = text.find_first_not_of(' ');
  if (pos == std::string_view::npos) pos = text.size();
  const size_t first_end = std::min(text.find_first_of(" |", pos), text.size());
  const std::string_view first = text.substr(pos, first_end - pos);
  // A first word with an equals sign is a pair, not a name: pos stays on it and the loop below
  // reads it, so "a=1 b=2" has an empty name and two pairs.
  if (first.find('=') == std::string_view::npos) {
    out.name.assign(first);
    pos = first_end;
  }

  out.records.emplace_back();
  std::string token;
  for (; pos < text.size(); ++pos) {
    const char byte = text[pos];
    if (byte == ' ') {
      out.add_token(token);
    } else if (byte == '|') {
      out.add_token(token);
      out.records.emplace_back();
    } else if (byte == '\\' && pos + 1 < text.size()) {
      // The backslash and its next byte are copied together, so a separator right after a
      // backslash does not end the token. Decoding waits for add_token, which still has to find
      // the raw equals sign.
      token.push_back(byte);
      token.push_back(text[++pos]);
    } else {
      token.push_back(byte);
    }
  }
  out.add_token(token);

  // One trailing bar opens no record of its own: "x a=1|" has one record, while "x a=1||" keeps a
  // second, empty one.
  if (out.records.size() >= 2 && out.records.back().empty()) out.records.pop_back();
}

void Command::add(std::string_view key, std::string_view value) {
  if (records.empty()) records.emplace_back();
  for (auto& pair : records.back()) {
    if (pair.first == key) {
      pair.second.assign(value);
      return;
    }
  }
  records.back().emplace_back(std::string(key), std::string(value));
}

void Command::add_int(std::string_view key, int64_t value) {
  add(key, format_text("%lld", static_cast<long long>(value)));
}

void Command::new_record() { records.emplace_back(); }

const std::string* Command::find(std::string_view key, size_t record) const {
  const auto search = [&](size_t index) -> const std::string* {
    for (const auto& pair : records[index]) {
      if (pair.first == key) return &pair.second;
    }
    return nullptr;
  };
  if (record < records.size()) {
    if (const std::string* value = search(record)) return value;
  }
  // An index past the end also lands here, so values given once in record 0 serve every record.
  if (record != 0 && !records.empty()) return search(0);
  return nullptr;
}

uint64_t Command::get_int(std::string_view key, size_t record, uint64_t default_value) const {
  const std::string* value = find(key, record);
  if (value == nullptr) return default_value;
  return parse_unsigned(*value, default_value);
}

}  // namespace qv
