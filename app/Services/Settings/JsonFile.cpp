#include "app/Services/Settings/JsonFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cerrno>

#include "app/Services/Settings/AtomicFile.h"
#include "app/Services/Settings/FileKind.h"
#include "app/Services/Settings/JsonReader.h"
#include "app/Services/Settings/UniqueFd.h"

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
  const auto fail = [&](const QString& reason) -> std::optional<QByteArray> {
    if (error) *error = reason;
    return std::nullopt;
  };
  // Non-blocking: a named pipe in the file's place would otherwise hold the
  // start up, before any window, until something writes into it.
  const UniqueFd file(AtomicFile::Fails(AtomicFile::Step::Read, path)
                          ? -1
                          : ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!file) {
    const int cause = errno;
    // A socket cannot be opened at all; it is told apart by its type.
    if (const auto kind = NonRegularKindAt(path))
      return fail(QStringLiteral("it is %1, not a regular file").arg(*kind));
    return fail(QStringLiteral("cannot open it: %1").arg(qt_error_string(cause)));
  }
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return fail(QStringLiteral("cannot look at it: %1").arg(qt_error_string(errno)));
  if (const auto kind = NonRegularKind(info.st_mode)) {
    return fail(QStringLiteral("it is %1, not a regular file").arg(*kind));
  }
  const auto too_large = [&] { return fail(QStringLiteral("it is larger than %1 bytes").arg(max_bytes)); };
  if (info.st_size > max_bytes) return too_large();
  // Room for the size fstat() gave and one byte more; a file that grew since
  // gets more room, up to one byte past the cap, which tells it is too large.
  QByteArray bytes(static_cast<qsizetype>(info.st_size) + 1, Qt::Uninitialized);
  qsizetype filled = 0;
  for (;;) {
    if (filled == bytes.size()) {
      if (bytes.size() > max_bytes) break;
      bytes.resize(std::min<qint64>(bytes.size() * 2, max_bytes + 1));
    }
    const ssize_t got = ::read(file.get(), bytes.data() + filled, static_cast<size_t>(bytes.size() - filled));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail(QStringLiteral("cannot read it: %1").arg(qt_error_string(errno)));
    if (got == 0) break;
    filled += got;
  }
  if (filled > max_bytes) return too_large();
  bytes.truncate(filled);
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
