#pragma once
// The file operations an update makes beside the executable, behind a seam:
// tests put a failing operation in place to show that a half-done swap is
// undone. Paths are local 8-bit file names.

#include <sys/types.h>

#include <QByteArray>
#include <optional>
#include <string>

namespace Quorvelle::App::Services {

class UpdateFileOps {
 public:
  virtual ~UpdateFileOps() = default;

  // The permission bits of an existing file; none when it cannot be read.
  virtual std::optional<mode_t> ModeOf(const std::string& path);
  // Creates the file afresh (a file of that name is removed first) with the
  // given permission bits, writes every byte and flushes it to the disk.
  // A failure leaves no file behind.
  virtual bool WriteFile(const std::string& path, const QByteArray& bytes, mode_t mode);
  // True when the file is gone afterwards, also when there was none.
  virtual bool Remove(const std::string& path);
  virtual bool Link(const std::string& existing, const std::string& newName);
  // Replaces newName when it exists, atomically.
  virtual bool Rename(const std::string& from, const std::string& to);
  // Best effort: makes renames in the folder durable.
  virtual void SyncFolderOf(const std::string& path);

  // The operations on the real file system.
  static UpdateFileOps& Real();
};

}  // namespace Quorvelle::App::Services
