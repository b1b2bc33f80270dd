#pragma once
// The small JSON files this half keeps ("settings.json", "steam.json") and
// the JSON answers it reads: bytes are decoded by their byte-order mark,
// parsed strictly and sorted into an object, the single value null, or a
// rejection. Each kind of file has one size cap that both reading and
// writing keep, so a file that could be saved always loads again.

#include <QByteArray>
#include <QString>
#include <optional>

#include "app/Services/Settings/JsonValue.h"

namespace Quorvelle::App::Services {

// What a reader of one of these documents made of it.
enum class JsonReadOutcome { Parsed, NullDocument, Rejected };

struct JsonDocumentRead {
  JsonReadOutcome outcome = JsonReadOutcome::Rejected;
  std::optional<JsonValue> object;  // the document, when it is an object (Parsed)
  QString error;                    // why, with Rejected
};

JsonDocumentRead ReadJsonDocument(const QByteArray& bytes);

// The whole file; nothing, with *error, when it cannot be read or holds more
// than max_bytes. Callers tell a missing file apart first.
std::optional<QByteArray> ReadCappedFile(const QString& path, qint64 max_bytes, QString* error);

// Replaces the file in one step (AtomicFile, 0600 when new). Bytes over
// max_bytes are refused before anything is touched: the reader would refuse
// them too.
bool WriteCappedFile(const QString& path, const QByteArray& bytes, qint64 max_bytes, QString* error);

}  // namespace Quorvelle::App::Services
