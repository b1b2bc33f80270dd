// Reading any text must not crash, escaping must undo exactly, and a command
// read from any text that meets the round-trip conditions must read back the
// same after it is written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/command.h"

namespace {

bool holds_structure_byte(std::string_view text) { return text.find_first_of(" |=\\") != std::string_view::npos; }

// Non-empty name; name and keys free of space, "|", "=" and backslash; no
// empty last record among several. A pair with both key and value empty is
// written as a lone space and reads back as nothing, so it is left out too.
bool meets_round_trip_conditions(const qv::Command& command) {
  if (command.name.empty() || holds_structure_byte(command.name)) return false;
  if (command.records.size() >= 2 && command.records.back().empty()) return false;
  for (const auto& record : command.records) {
    for (const auto& [key, value] : record) {
      if (holds_structure_byte(key) || (key.empty() && value.empty())) return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  if (qv::Command::unescape(qv::Command::escape(text)) != text) std::abort();

  qv::Command first;
  qv::Command::parse(text, first);
  if (first.records.empty()) std::abort();
  const std::string written = first.serialize();
  if (!meets_round_trip_conditions(first)) return 0;

  qv::Command second;
  qv::Command::parse(written, second);
  if (second.name != first.name || second.records != first.records) std::abort();
  return 0;
}
