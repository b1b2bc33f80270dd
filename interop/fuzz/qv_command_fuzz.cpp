// Reading any text must not crash, escaping must undo exactly, the look-ups
// of a parsed event must run clean, reading the rows a few at a time must
// give what one reading gives, and a command read from any text that meets
// the round-trip conditions must read back the same after it is written.
#include <QString>
#include <QStringView>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "interop/QvCommand.h"

namespace {

using Quorvelle::Interop::QvCommand;

bool HoldsStructureCharacter(QStringView text) {
  for (const QChar c : text) {
    if (c == u' ' || c == u'|' || c == u'=' || c == u'\\') return true;
  }
  return false;
}

// Non-empty name; name and keys free of space, "|", "=" and backslash; no
// empty last row among several. A pair with both key and value empty is
// written as nothing and reads back as nothing, so it is left out too.
bool MeetsRoundTripConditions(const QvCommand& command) {
  if (command.Name.isEmpty() || HoldsStructureCharacter(command.Name)) return false;
  if (command.Rows.size() >= 2 && command.Rows.last().isEmpty()) return false;
  for (const auto& row : command.Rows) {
    for (const auto& [key, value] : row) {
      if (HoldsStructureCharacter(key) || (key.isEmpty() && value.isEmpty())) return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

  if (QvCommand::Unescape(QvCommand::Escape(text)) != text) std::abort();

  const QvCommand first = QvCommand::Parse(text);
  if (first.Rows.isEmpty()) std::abort();
  for (int row = -1; row <= static_cast<int>(first.Rows.size()); ++row) {
    for (const auto& pair : first.Rows.value(row < 0 ? 0 : row)) {
      // A key present in the row asked for is found there, whatever its value.
      if (row >= 0 && row < first.Rows.size() && !first.Find(pair.first, row).has_value()) std::abort();
      first.GetLong(pair.first, row, 0);
      first.GetULong(pair.first, row, 0);
    }
  }
  // The first byte picks how many rows each step reads.
  const qsizetype step = size == 0 ? 1 : 1 + data[0] % 4;
  QvCommand stepped = QvCommand::ParseFirstRows(text, step);
  while (stepped.HasUnreadRows()) stepped.ReadRows(step);
  if (stepped.Name != first.Name || stepped.Rows != first.Rows) std::abort();

  const QString written = first.Serialize();
  if (!MeetsRoundTripConditions(first)) return 0;

  const QvCommand second = QvCommand::Parse(written);
  if (second.Name != first.Name || second.Rows != first.Rows) std::abort();
  return 0;
}
