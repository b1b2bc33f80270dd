#pragma once
// The one way this half writes a file ("settings.json", "steam.json", the
// extracted sounds, the secret key): the bytes go to a temporary file in the
// same folder, are synced, and only then take the final name, so a crash or
// a full disk never leaves a torn file behind. The folder is synced after.
// Copies kept aside (a rejected settings file) are made here too, and
// entries that are not files are moved aside here.

#include <QByteArray>
#include <QString>
#include <functional>

namespace Quorvelle::App::Services {

class AtomicFile {
 public:
  // The mode of a file this call creates; an existing file keeps its own
  // unless it has to be replaced by a new one (see Replace).
  enum class NewFileMode {
    Shared,    // 0644: sounds
    OwnerOnly  // 0600: anything that holds or guards a secret
  };

  // Writes the whole file in one step (QSaveFile: temporary file, fsync,
  // rename). A symbolic link stays a link and its target gets the bytes. An
  // existing file the user may not write, in a folder the user may, is
  // replaced the same way by a new file of the user's with the new-file mode.
  // On failure the old file is untouched, no temporary file stays, and *error
  // says why.
  static bool Replace(const QString& path, const QByteArray& bytes, NewFileMode mode, QString* error = nullptr);

  enum class CreateResult { Created, AlreadyExists, Failed };

  // Creates the file only when no file has the name: a temporary file,
  // fsync, then link() to the name, which never replaces what another writer
  // put there first (that is AlreadyExists).
  static CreateResult CreateNew(const QString& path, const QByteArray& bytes, NewFileMode mode,
                                QString* error = nullptr);

  // Copies the bytes of source (a link followed) into a new owner-only file
  // at path, created exclusively: an existing name, a link included, is
  // never opened or replaced (that is AlreadyExists). No hard link is
  // needed, so the copy works for a source owned by another user and on
  // file systems without links. The copy is synced with its folder; on
  // failure nothing is left at path.
  static CreateResult CopyToNew(const QString& source, const QString& path, QString* error = nullptr);

  // Gives the entry at source (a folder or a pipe too; a link itself, not
  // its target) the new name path in the same folder, only when no entry has
  // that name (that is AlreadyExists). Nothing is copied or opened.
  static CreateResult MoveToNew(const QString& source, const QString& path, QString* error = nullptr);

  // Test seam for failures that root cannot provoke through permissions:
  // while a ScopedFailure lives, each step for which its predicate answers
  // true fails with the error the step names. The other readers and writers
  // of per-user files ask Fails() before the step.
  enum class Step {
    Open,        // creating or opening a file to write: EACCES
    Write,       // writing or syncing its bytes: ENOSPC
    Commit,      // giving the file its final name: EIO
    Read,        // opening a file to read it: EACCES
    Link,        // making a hard link: EPERM, as protected links give
    Permissions  // changing a file's mode: EPERM
  };
  using FailurePredicate = std::function<bool(Step step, const QString& path)>;

  // Waits for a write in progress to finish and lets no other start: for a
  // process about to end without its orderly shutdown, so it never ends in
  // the middle of a write. Any thread.
  static void StopWrites();

  // True, with errno set to the step's error, while a ScopedFailure fails it.
  static bool Fails(Step step, const QString& path);

  class ScopedFailure {
   public:
    explicit ScopedFailure(FailurePredicate predicate);
    ~ScopedFailure();
    ScopedFailure(const ScopedFailure&) = delete;
    ScopedFailure& operator=(const ScopedFailure&) = delete;

   private:
    FailurePredicate previous_;
  };
};

}  // namespace Quorvelle::App::Services
