/*
 * Names the type bits of a file's mode for error messages; an empty result from a path lookup does
 * not prove that a regular file is there.
 */
#include "app/Services/Settings/FileKind.h"

#include <QFile>

namespace Quorvelle::App::Services {

std::optional<QString> NonRegularKind(mode_t mode) {
  if (S_ISREG(mode)) return std::nullopt;
  if (S_ISDIR(mode)) return QStringLiteral("a directory");
  if (S_ISFIFO(mode)) return QStringLiteral("a named pipe");
  if (S_ISSOCK(mode)) return QStringLiteral("a socket");
  if (S_ISCHR(mode) || S_ISBLK(mode)) return QStringLiteral("a device");
  return QStringLiteral("not a regular file");
}

std::optional<QString> NonRegularKindAt(const QString& path) {
  struct stat info {};
  // stat() looks without opening, so a pipe cannot block here.
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return std::nullopt;
  return NonRegularKind(info.st_mode);
}

}  // namespace Quorvelle::App::Services
