#pragma once
// The one way this half writes a file ("settings.json", "steam.json", the
// extracted sounds, the secret key): the bytes go to a temporary file in the
// same folder, are synced, and only then take the final name, so a crash or
// a full disk never leaves a torn file behind. The folder is synced after.

#include <QByteArray>
#include <QString>
#include <functional>

namespace Quorvelle::App::Services {

class AtomicFile {
 public:
  // The mode of a file this call creates; an existing file keeps its own.
  enum class NewFileMode {
    Shared,    // 0644: sounds
    OwnerOnly  // 0600: anything that holds or guards a secret
  };

  // Writes the whole file in one step (QSaveFile: temporary file, fsync,
  // rename). A symbolic link stays a link and its target gets the bytes. On
  // failure the old file is untouched, no temporary file stays, and *error
  // says why.
  static bool Replace(const QString& path, const QByteArray& bytes, NewFileMode mode, QString* error = nullptr);

  enum class CreateResult { Created, AlreadyExists, Failed };

  // Creates the file only when no file has the name: a temporary file,
  // fsync, then link() to the name, which never replaces what another writer
  // put there first (that is AlreadyExists).
  static CreateResult CreateNew(const QString& path, const QByteArray& bytes, NewFileMode mode,
                                QString* error = nullptr);

  // Test seam for failures that root cannot provoke through permissions:
  // while a ScopedFailure lives, each step for which its predicate answers
  // true fails as a full disk or an I/O error would.
  enum class Step { Open, Write, Commit };
  using FailurePredicate = std::function<bool(Step step, const QString& path)>;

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
