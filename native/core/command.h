#pragma once
// The one-line text command format shared by the wire, the events handed to
// the application and the audio device list: a name, then records of
// key[=value] pairs separated by spaces, records separated by "|".
// Values are escaped; the name and keys are written raw.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv {

using CommandPair = std::pair<std::string, std::string>;  // key, value ("" when written bare)
using CommandRecord = std::vector<CommandPair>;

class Command {
 public:
  // A command with the given name and one empty record.
  explicit Command(std::string command_name = {});

  // Replaces out's name and records with those read from text. Never fails:
  // any text yields a (possibly empty) name and at least one record.
  static void parse(std::string_view text, Command& out);

  // Name raw, records joined by "|", pairs by spaces, values escaped; bare
  // keys for empty values; no trailing space or line break.
  std::string serialize() const;

  // Sets key in the last record: the first pair with an equal key takes the
  // value, otherwise the pair is appended (an empty record is made first when
  // there is none).
  void add(std::string_view key, std::string_view value);
  void add_int(std::string_view key, int64_t value);  // decimal as "%lld"
  void new_record();

  // The value of the first pair with an equal key: in the given record first,
  // then (for an index other than 0) in record 0. Null when not found; the
  // pointer lives until the command is next changed.
  const std::string* find(std::string_view key, size_t record) const;

  // find, then parse_unsigned (strtoull rules: "12abc" is 12, "-1" is 2^64-1,
  // too large saturates); the default when missing or no digit is read.
  uint64_t get_int(std::string_view key, size_t record, uint64_t default_value) const;

  static std::string escape(std::string_view text);
  // Undoes the table escapes; any other backslash pair stays as both bytes,
  // and a final backslash stays.
  static std::string unescape(std::string_view text);

  std::string name;
  std::vector<CommandRecord> records;

 private:
  // Ends the token being read: appends its pair to the last record, raw key,
  // unescaped value; an empty token adds nothing. Empties the token.
  void add_token(std::string& token);
};

}  // namespace qv
