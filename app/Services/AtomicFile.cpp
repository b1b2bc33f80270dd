/*
 * Writes a file so that its name only ever shows finished content: the bytes go to a temporary
 * file beside the target, are flushed and synced, and then take the name by a rename (Replace) or
 * a hard link (CreateNew). The folder is synced last, because syncing a file does not make its
 * directory entry durable. Both ways share one write helper and ask a process-wide failure
 * predicate before they open, write and commit. ScopedFailure swaps that predicate in and out
 * under a mutex.
 */
#include "app/Services/AtomicFile.h"

#include <unistd.h>

#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSaveFile>
#include <QTemporaryFile>
#include <cerrno>

#include "app/Services/AppFolders.h"

namespace Quorvelle::App::Services {

namespace {

QMutex& InjectorMutex() {
  static QMutex mutex;
  return mutex;
}

AtomicFile::FailurePredicate& Injector() {
  static AtomicFile::FailurePredicate predicate;
  return predicate;
}

// The predicate runs with the mutex held, and the mutex is not recursive, so a predicate must not
// write files through this class or create a ScopedFailure. With no predicate set, nothing is made
// to fail.
bool Injected(AtomicFile::Step step, const QString& path) {
  QMutexLocker lock(&InjectorMutex());
  return Injector() && Injector()(step, path);
}

QFileDevice::Permissions PermissionsFor(AtomicFile::NewFileMode mode) {
  QFileDevice::Permissions owner =
      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;
  if (mode == AtomicFile::NewFileMode::OwnerOnly) return owner;
  return owner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
}

bool Fail(QString* error, const QString& reason) {
  if (error) *error = reason;
  return false;
}

// flush() has to hand Qt's own buffer to the kernel before fsync() works on the raw descriptor, or
// the sync would miss the bytes still buffered.
bool WriteAndSync(QFileDevice& file, const QByteArray& bytes, const QString& path, QString* error) {
  if (Injected(AtomicFile::Step::Write, path) || file.write(bytes) != bytes.size() || !file.flush()) {
    return Fail(error, QStringLiteral("cannot write %1").arg(path));
  }
  if (::fsync(file.handle()) != 0) return Fail(error, QStringLiteral("cannot sync %1").arg(path));
  return true;
}

}  // namespace

bool AtomicFile::Replace(const QString& path, const QByteArray& bytes, NewFileMode mode, QString* error) {
  const bool existed = QFileInfo::exists(path);
  QSaveFile file(path);
  // No direct-write fallback: an unwritable folder must fail, not tear the file.
  file.setDirectWriteFallback(false);
  if (Injected(Step::Open, path) || !file.open(QIODevice::WriteOnly)) {
    return Fail(error, QStringLiteral("cannot open %1 for writing: %2").arg(path, file.errorString()));
  }
  // Only a new file needs the mode; for an existing one QSaveFile carries the old permissions
  // over.
  if (!existed && !file.setPermissions(PermissionsFor(mode))) {
    file.cancelWriting();
    return Fail(error, QStringLiteral("cannot set the mode of %1").arg(path));
  }
  if (!WriteAndSync(file, bytes, path, error)) {
    file.cancelWriting();
    return false;
  }
  if (Injected(Step::Commit, path)) {
    file.cancelWriting();
    return Fail(error, QStringLiteral("cannot replace %1").arg(path));
  }
  if (!file.commit()) return Fail(error, QStringLiteral("cannot replace %1: %2").arg(path, file.errorString()));
  // The rename happened in the folder of the link's target when path is a link.
  AppFolders::SyncFolder(QFileInfo(QFileInfo(path).canonicalFilePath()).absolutePath());
  return true;
}

AtomicFile::CreateResult AtomicFile::CreateNew(const QString& path, const QByteArray& bytes, NewFileMode mode,
                                               QString* error) {
  // An early answer that saves the work; a file that appears after this check still makes link()
  // fail with EEXIST.
  if (QFileInfo::exists(path)) return CreateResult::AlreadyExists;
  // QTemporaryFile makes the file 0600 and removes it when it goes out of scope.
  QTemporaryFile temporary(path + QStringLiteral(".XXXXXX"));
  if (Injected(Step::Open, path) || !temporary.open()) {
    Fail(error, QStringLiteral("cannot create a file beside %1: %2").arg(path, temporary.errorString()));
    return CreateResult::Failed;
  }
  if (!temporary.setPermissions(PermissionsFor(mode))) {
    Fail(error, QStringLiteral("cannot set the mode of %1").arg(path));
    return CreateResult::Failed;
  }
  if (!WriteAndSync(temporary, bytes, path, error)) return CreateResult::Failed;
  if (Injected(Step::Commit, path)) {
    Fail(error, QStringLiteral("cannot create %1").arg(path));
    return CreateResult::Failed;
  }
  // The hard link is a second name for the synced file. The temporary name goes when the object is
  // destroyed, and the content lives on under path.
  if (::link(QFile::encodeName(temporary.fileName()).constData(), QFile::encodeName(path).constData()) != 0) {
    if (errno == EEXIST) return CreateResult::AlreadyExists;
    Fail(error, QStringLiteral("cannot create %1: %2").arg(path, qt_error_string(errno)));
    return CreateResult::Failed;
  }
  AppFolders::SyncFolder(QFileInfo(path).absolutePath());
  return CreateResult::Created;
}

// Keeps the predicate it displaces, so nested scopes form a stack and must end in the reverse
// order of their creation.
AtomicFile::ScopedFailure::ScopedFailure(FailurePredicate predicate) {
  QMutexLocker lock(&InjectorMutex());
  previous_ = std::move(Injector());
  Injector() = std::move(predicate);
}

AtomicFile::ScopedFailure::~ScopedFailure() {
  QMutexLocker lock(&InjectorMutex());
  Injector() = std::move(previous_);
}

}  // namespace Quorvelle::App::Services
