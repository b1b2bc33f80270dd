#include "app/Services/Settings/JsonFile.h"

#include <QFile>

#include "app/Services/Settings/AtomicFile.h"
#include "app/Services/Settings/JsonReader.h"

namespace Quorvelle::App::Services {

JsonDocumentRead ReadJsonDocument(const QByteArray& bytes) {
  JsonDocumentRead read;
  QString parse_error;
  auto document = ParseJson(DecodeJsonFileText(bytes), &parse_error);
  if (!document) {
    read.error = QStringLiteral("not valid JSON (%1)").arg(parse_error);
  } else if (document->IsNull()) {
    read.outcome = JsonReadOutcome::NullDocument;
  } else if (!document->IsObject()) {
    read.error = QStringLiteral("the document is not an object");
  } else {
    read.outcome = JsonReadOutcome::Parsed;
    read.object = std::move(document);
  }
  return read;
}

std::optional<QByteArray> ReadCappedFile(const QString& path, qint64 max_bytes, QString* error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    if (error) *error = QStringLiteral("cannot open it: %1").arg(file.errorString());
    return std::nullopt;
  }
  const auto too_large = [&]() -> std::optional<QByteArray> {
    if (error) *error = QStringLiteral("it is larger than %1 bytes").arg(max_bytes);
    return std::nullopt;
  };
  if (file.size() > max_bytes) return too_large();
  // One byte past the cap tells apart a file that grew since size().
  QByteArray bytes = file.read(max_bytes + 1);
  if (bytes.size() > max_bytes) return too_large();
  return bytes;
}

bool WriteCappedFile(const QString& path, const QByteArray& bytes, qint64 max_bytes, QString* error) {
  if (bytes.size() > max_bytes) {
    if (error) *error = QStringLiteral("%1 bytes are more than the %2 it may hold").arg(bytes.size()).arg(max_bytes);
    return false;
  }
  return AtomicFile::Replace(path, bytes, AtomicFile::NewFileMode::OwnerOnly, error);
}

}  // namespace Quorvelle::App::Services
