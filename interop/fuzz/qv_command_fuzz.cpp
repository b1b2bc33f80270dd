// Feeds arbitrary text to the command model's reader and exercises what the
// application does with a parsed event: look-ups, numbers, writing it again.
#include <QString>
#include <cstddef>
#include <cstdint>

#include "interop/QvCommand.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using Quorvelle::Interop::QvCommand;
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const QvCommand command = QvCommand::Parse(text);
  if (command.Rows.isEmpty()) __builtin_trap();
  for (int row = -1; row <= static_cast<int>(command.Rows.size()); ++row) {
    for (const auto& pair : command.Rows.value(row < 0 ? 0 : row)) {
      command.GetLong(pair.first, row, 0);
      command.GetULong(pair.first, row, 0);
    }
  }
  const QString written = command.Serialize();
  QvCommand::Parse(written);
  QvCommand::Unescape(QvCommand::Escape(text));
  return 0;
}
