/*
 * Replaces, creates, copies and moves files under one process-wide write lock, so these operations
 * run one at a time. Replace and CreateNew prepare a synced temporary file in the target's folder
 * and then give it the name; CopyToNew writes straight into a name it claimed exclusively, and
 * MoveToNew only renames. On success each syncs the folder of the new name. Steps ask Fails()
 * first, which lets a scoped predicate stand in for a system error, errno included; its lock is
 * taken inside the write lock.
 */
#include "app/Services/Settings/AtomicFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSaveFile>
#include <QTemporaryFile>
#include <array>
#include <cerrno>
#include <memory>

#include "app/Services/Settings/AppFolders.h"
#include "app/Services/Settings/Failure.h"
#include "app/Services/Settings/FileKind.h"
#include "app/Services/Settings/UniqueFd.h"

namespace Quorvelle::App::Services {

namespace {

// Held while a file is written.
QMutex& WriteMutex() {
  static QMutex mutex;
  return mutex;
}

QMutex& InjectorMutex() {
  static QMutex mutex;
  return mutex;
}

// Callers must hold InjectorMutex() for as long as they use the reference.
AtomicFile::FailurePredicate& Injector() {
  static AtomicFile::FailurePredicate predicate;
  return predicate;
}

// The errno an injected failure leaves behind. None of these is EEXIST or EINTR: the first would
// make a failure look like AlreadyExists, the second would keep the write loops retrying.
int ErrorOf(AtomicFile::Step step) {
  switch (step) {
    case AtomicFile::Step::Write:
      return ENOSPC;
    case AtomicFile::Step::Commit:
      return EIO;
    case AtomicFile::Step::Link:
    case AtomicFile::Step::Permissions:
      return EPERM;
    case AtomicFile::Step::Open:
    case AtomicFile::Step::Read:
      break;
  }
  return EACCES;
}

QFileDevice::Permissions PermissionsFor(AtomicFile::NewFileMode mode) {
  QFileDevice::Permissions owner =
      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;
  if (mode == AtomicFile::NewFileMode::OwnerOnly) return owner;
  return owner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
}

// An injected failure sets only errno, so its text comes from there, while a real one is described
// by the file object. flush() must come before fsync(), which cannot see bytes still in Qt's
// buffer.
bool WriteAndSync(QFileDevice& file, const QByteArray& bytes, const QString& path, QString* error) {
  if (AtomicFile::Fails(AtomicFile::Step::Write, path)) {
    return Fail(error, QStringLiteral("cannot write %1: %2").arg(path, qt_error_string(errno)));
  }
  if (file.write(bytes) != bytes.size() || !file.flush()) {
    return Fail(error, QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
  }
  if (::fsync(file.handle()) != 0) {
    return Fail(error, QStringLiteral("cannot sync %1: %2").arg(path, qt_error_string(errno)));
  }
  return true;
}

// A new file of the given mode beside path holding bytes, written and synced,
// waiting for its final name; removed when dropped (or nullptr and *error).
std::unique_ptr<QTemporaryFile> SyncedFileBeside(const QString& path, const QByteArray& bytes,
                                                 AtomicFile::NewFileMode mode, QString* error) {
  // QTemporaryFile makes the file 0600 and removes it when it goes out of scope.
  auto temporary = std::make_unique<QTemporaryFile>(path + QStringLiteral(".XXXXXX"));
  if (AtomicFile::Fails(AtomicFile::Step::Open, path) || !temporary->open()) {
    Fail(error, QStringLiteral("cannot create a file beside %1: %2").arg(path, temporary->errorString()));
    return nullptr;
  }
  if (!temporary->setPermissions(PermissionsFor(mode))) {
    Fail(error, QStringLiteral("cannot set the mode of %1: %2").arg(path, temporary->errorString()));
    return nullptr;
  }
  if (!WriteAndSync(*temporary, bytes, path, error)) return nullptr;
  return temporary;
}

// write() may take less than it was given: with 100 bytes and a first result of 60, the next round
// passes the last 40. On failure errno holds the cause; a result of 0 sets none, so EIO is filled
// in for the caller's message.
bool WriteFully(int fd, const char* bytes, size_t size, const QString& path) {
  while (size > 0) {
    const ssize_t put = AtomicFile::Fails(AtomicFile::Step::Write, path) ? -1 : ::write(fd, bytes, size);
    if (put < 0 && errno == EINTR) continue;
    if (put == 0) errno = EIO;
    if (put <= 0) return false;
    bytes += put;
    size -= static_cast<size_t>(put);
  }
  return true;
}

}  // namespace

bool AtomicFile::Replace(const QString& path, const QByteArray& bytes, NewFileMode mode, QString* error) {
  const QMutexLocker writing(&WriteMutex());
  const bool existed = QFileInfo::exists(path);
  // QSaveFile refuses a file the user may not write, such as one a run under
  // sudo left in the user's own folder; the folder lets the user replace it
  // all the same, with a new file of the user's own.
  const QFileInfo target(QFileInfo(path).canonicalFilePath());
  // The target has its links resolved, so the temporary file and the rename act on the real file
  // and a link at path stays a link. Here the new file gets the given mode rather than the old
  // file's permissions.
  if (existed && !target.isWritable() && QFileInfo(target.absolutePath()).isWritable()) {
    const auto temporary = SyncedFileBeside(target.filePath(), bytes, mode, error);
    if (!temporary) return false;
    // Asking the name gives one to a file Qt may have made without (O_TMPFILE).
    const QByteArray written = QFile::encodeName(temporary->fileName());
    if (Fails(Step::Commit, target.filePath()) ||
        ::rename(written.constData(), QFile::encodeName(target.filePath()).constData()) != 0) {
      return Fail(error, QStringLiteral("cannot replace %1: %2").arg(path, qt_error_string(errno)));
    }
    // The temporary name is gone after the rename; without this the destructor would still try to
    // remove a file by that name.
    temporary->setAutoRemove(false);
    AppFolders::SyncFolder(target.absolutePath());
    return true;
  }
  QSaveFile file(path);
  // No direct-write fallback: an unwritable folder must fail, not tear the file.
  file.setDirectWriteFallback(false);
  if (Fails(Step::Open, path) || !file.open(QIODevice::WriteOnly)) {
    return Fail(error, QStringLiteral("cannot open %1 for writing: %2").arg(path, file.errorString()));
  }
  // An existing file's permissions are carried over by QSaveFile, so only a new one is given the
  // mode.
  if (!existed && !file.setPermissions(PermissionsFor(mode))) {
    // Read before cancelWriting(), which sets an error text of its own.
    const QString reason = file.errorString();
    file.cancelWriting();
    return Fail(error, QStringLiteral("cannot set the mode of %1: %2").arg(path, reason));
  }
  if (!WriteAndSync(file, bytes, path, error)) {
    file.cancelWriting();
    return false;
  }
  if (Fails(Step::Commit, path)) {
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
  const QMutexLocker writing(&WriteMutex());
  // Only an early answer. exists() follows links, so a dangling link passes here, and link() below
  // then reports EEXIST for it.
  if (QFileInfo::exists(path)) return CreateResult::AlreadyExists;
  const auto temporary = SyncedFileBeside(path, bytes, mode, error);
  if (!temporary) return CreateResult::Failed;
  if (Fails(Step::Commit, path)) {
    Fail(error, QStringLiteral("cannot create %1").arg(path));
    return CreateResult::Failed;
  }
  // The file is complete and synced before it gets this second name; its temporary name goes when
  // the object is destroyed.
  if (Fails(Step::Link, path) ||
      ::link(QFile::encodeName(temporary->fileName()).constData(), QFile::encodeName(path).constData()) != 0) {
    if (errno == EEXIST) return CreateResult::AlreadyExists;
    Fail(error, QStringLiteral("cannot create %1: %2").arg(path, qt_error_string(errno)));
    return CreateResult::Failed;
  }
  AppFolders::SyncFolder(QFileInfo(path).absolutePath());
  return CreateResult::Created;
}

AtomicFile::CreateResult AtomicFile::CopyToNew(const QString& source, const QString& path, QString* error) {
  const QMutexLocker writing(&WriteMutex());
  const auto fail = [&](const QString& reason) {
    Fail(error, QStringLiteral("%1: %2").arg(reason, qt_error_string(errno)));
    return CreateResult::Failed;
  };
  // Non-blocking: a named pipe at source must not hold the save up.
  const UniqueFd from(Fails(Step::Read, source)
                          ? -1
                          : ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!from) return fail(QStringLiteral("cannot open %1").arg(source));
  struct stat info {};
  // Looking at the open descriptor judges the very file that will be read, even if another one
  // takes the name meanwhile.
  if (::fstat(from.get(), &info) != 0) return fail(QStringLiteral("cannot look at %1").arg(source));
  if (const auto kind = NonRegularKind(info.st_mode)) {
    Fail(error, QStringLiteral("%1 is %2, not a regular file").arg(source, *kind));
    return CreateResult::Failed;
  }
  // O_EXCL fails on any existing name, a dangling link included, so nothing
  // another writer (or an attacker) put there is ever followed or replaced.
  const QByteArray target = QFile::encodeName(path);
  // The copy is 0600 whatever mode the source has.
  const UniqueFd to(
      Fails(Step::Open, path) ? -1 : ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!to) {
    if (errno == EEXIST) return CreateResult::AlreadyExists;
    return fail(QStringLiteral("cannot create %1").arg(path));
  }
  // Used only once the exclusive open has succeeded, so the name removed is one this call made.
  // errno is kept across unlink(), which may change it, because fail() builds its text from it.
  const auto fail_and_remove = [&](const QString& reason) {
    const int cause = errno;
    ::unlink(target.constData());
    errno = cause;
    return fail(reason);
  };
  std::array<char, 64 * 1024> buffer{};
  for (;;) {
    const ssize_t got = ::read(from.get(), buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail_and_remove(QStringLiteral("cannot read %1").arg(source));
    if (got == 0) break;
    if (!WriteFully(to.get(), buffer.data(), static_cast<size_t>(got), path)) {
      return fail_and_remove(QStringLiteral("cannot write %1").arg(path));
    }
  }
  // Created tells the settings save that it may overwrite the source, so the copy must have
  // reached the disk by then.
  if (::fsync(to.get()) != 0) return fail_and_remove(QStringLiteral("cannot sync %1").arg(path));
  AppFolders::SyncFolder(QFileInfo(path).absolutePath());
  return CreateResult::Created;
}

// Waits for a write in progress and then keeps the lock for good: any later Replace, CreateNew,
// CopyToNew or MoveToNew blocks forever, on the calling thread too.
void AtomicFile::StopWrites() { WriteMutex().lock(); }

// Only the name changes, so this works for folders and pipes, and a symbolic link is moved itself
// rather than its target. Both names must be on the same file system.
AtomicFile::CreateResult AtomicFile::MoveToNew(const QString& source, const QString& path, QString* error) {
  const QMutexLocker writing(&WriteMutex());
  // RENAME_NOREPLACE: an entry that took the name first stays, as with link().
  if (Fails(Step::Commit, path) || ::renameat2(AT_FDCWD, QFile::encodeName(source).constData(), AT_FDCWD,
                                               QFile::encodeName(path).constData(), RENAME_NOREPLACE) != 0) {
    if (errno == EEXIST) return CreateResult::AlreadyExists;
    Fail(error, QStringLiteral("cannot move %1 to %2: %3").arg(source, path, qt_error_string(errno)));
    return CreateResult::Failed;
  }
  AppFolders::SyncFolder(QFileInfo(path).absolutePath());
  return CreateResult::Created;
}

// The predicate runs under the injector lock, so it must not call back into this class's file
// operations or create a ScopedFailure. After true, errno is set as a failed system call would
// leave it, and callers must read it before anything else can change it.
bool AtomicFile::Fails(Step step, const QString& path) {
  QMutexLocker lock(&InjectorMutex());
  if (!Injector() || !Injector()(step, path)) return false;
  errno = ErrorOf(step);
  return true;
}

// The displaced predicate is kept for the destructor, so nested scopes must end in reverse order
// to bring back the right one.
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
