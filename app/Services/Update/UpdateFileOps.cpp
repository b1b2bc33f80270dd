/*
 * Wraps the POSIX file calls an update needs and reports failure through return values. WriteFile
 * builds a complete new file and removes it again if a step fails. A file's own sync does not
 * cover its folder entry, which is what SyncFolderOf is for.
 */
#include "app/Services/Update/UpdateFileOps.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstddef>

#include "app/Services/Settings/AppFolders.h"

namespace Quorvelle::App::Services {
namespace {

// A write may take fewer bytes than asked: if 6 of 10 go out, the loop resumes at the seventh with
// 4 left. An interrupted call is repeated.
bool WriteAll(int fd, const QByteArray& bytes) {
  const char* data = bytes.constData();
  auto left = static_cast<size_t>(bytes.size());
  while (left > 0) {
    const ssize_t written = ::write(fd, data, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    left -= static_cast<size_t>(written);
  }
  return true;
}

bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0 || errno == ENOENT; }

}  // namespace

std::optional<mode_t> UpdateFileOps::ModeOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  // Drops the file type bits: 0100755 becomes 0755.
  return info.st_mode & 07777;
}

bool UpdateFileOps::WriteFile(const std::string& path, const QByteArray& bytes, mode_t mode) {
  // The old name must go first, as O_EXCL refuses an existing one. Unlinking also leaves the old
  // content intact under other hard links, which truncating would not.
  if (!RemoveFile(path)) return false;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // The mode is set explicitly because the umask may have cleared bits the
  // executable had.
  const bool ok = WriteAll(fd, bytes) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
  // The descriptor is closed even after a failure, and a failed close counts as a failed write.
  const bool closed = ::close(fd) == 0;
  if (ok && closed) return true;
  ::unlink(path.c_str());
  return false;
}

bool UpdateFileOps::Remove(const std::string& path) { return RemoveFile(path); }

bool UpdateFileOps::Link(const std::string& existing, const std::string& newName) {
  // Fails when newName already exists, whereas Rename replaces an existing target.
  return ::link(existing.c_str(), newName.c_str()) == 0;
}

bool UpdateFileOps::Rename(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

void UpdateFileOps::SyncFolderOf(const std::string& path) {
  AppFolders::SyncFolder(QFileInfo(QFile::decodeName(path.c_str())).absolutePath());
}

UpdateFileOps& UpdateFileOps::Real() {
  static UpdateFileOps real;
  return real;
}

}  // namespace Quorvelle::App::Services
