/*
 * Seals text under a per-user key held in a file and opens it again. Protect and Unprotect both
 * get the key through LoadKey, which starts libsodium, reads the key file and, for Protect alone,
 * creates a missing one. The key is read anew for each call into a KeyHolder on the stack and
 * wiped on return, so no key is cached between calls. The only state kept here across calls is the
 * set of key paths already warned about.
 */
#include "app/Services/Settings/DataProtection.h"

#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <array>
#include <cerrno>

#include "app/Services/Settings/AppFolders.h"
#include "app/Services/Settings/AtomicFile.h"
#include "app/Services/Settings/Failure.h"
#include "app/Services/Shared/Notices.h"

namespace Quorvelle::App::Services {

namespace {

using SecretKey = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

// Wipes the key however the caller leaves.
struct KeyHolder {
  SecretKey key{};
  ~KeyHolder() { sodium_memzero(key.data(), key.size()); }
};

// Missing is the one state that allows a key to be created; Unusable means a file is there but
// cannot be opened or has the wrong length, and LoadKey then leaves it alone.
enum class KeyState { Usable, Missing, Unusable };

// Said once per key and process: the warning comes with every key read.
void WarnOnce(const QString& path, const QString& text) {
  static QMutex mutex;
  static QSet<QString> warned;
  {
    // The lock covers only the set and is released before the notice is added, so Notices never
    // runs under this mutex.
    QMutexLocker lock(&mutex);
    if (warned.contains(path)) return;
    warned.insert(path);
  }
  Notices::Add(text);
}

// A key that other users can read opens every saved secret for them. Ours is
// made owner-only; one we do not own, or cannot change, is still used (the
// secrets are under it), with a warning. Nothing is protected anew.
void GuardKeyMode(int fd, const QString& path) {
  struct stat info {};
  // Works on the open descriptor, so the checks and the mode change concern the very file being
  // read, even if the path is renamed meanwhile.
  if (::fstat(fd, &info) != 0) return;
  const bool ours = info.st_uid == ::geteuid();
  // Mode 0600 has no group or other bits and ends here; 0640 goes on to be tightened. A key of
  // another owner goes on whatever its mode.
  if (ours && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0) return;
  // Keeps only the owner's bits: 0644 becomes 0600. Either failing step leaves its cause in errno,
  // which the text below reads, so no other call belongs in between.
  if (ours && !AtomicFile::Fails(AtomicFile::Step::Permissions, path) && ::fchmod(fd, info.st_mode & S_IRWXU) == 0) {
    Notices::Add(
        QStringLiteral("The secret key %1 could be read by other users; it is now readable by you alone.").arg(path));
    return;
  }
  const QString why =
      ours ? QStringLiteral("others can read it and its mode cannot be changed: %1").arg(qt_error_string(errno))
           : QStringLiteral("it belongs to another user");
  WarnOnce(
      path,
      QStringLiteral("The secret key %1 is used, but %2; other users may read the saved passwords.").arg(path, why));
}

// Fills key only when the result is Usable. A failed read gives too few bytes and so ends as
// Unusable, not as Missing.
KeyState ReadKey(const QString& path, SecretKey& key) {
  if (!QFileInfo::exists(path)) return KeyState::Missing;
  QFile file(path);
  if (AtomicFile::Fails(AtomicFile::Step::Read, path) || !file.open(QIODevice::ReadOnly)) return KeyState::Unusable;
  GuardKeyMode(file.handle(), path);
  // One byte more than a key, so a longer file is told apart.
  QByteArray bytes = file.read(static_cast<qint64>(key.size()) + 1);
  // With a 32-byte key at most 33 bytes are read: a 40-byte file yields 33 and a cut one perhaps
  // 31, and neither is exact.
  const bool exact = bytes.size() == static_cast<qsizetype>(key.size());
  if (exact) std::copy(bytes.cbegin(), bytes.cend(), key.begin());
  sodium_memzero(bytes.data(), static_cast<size_t>(bytes.size()));
  return exact ? KeyState::Usable : KeyState::Unusable;
}

// True means that a key file now exists, not that it holds the bytes made here, so the caller has
// to read the file afterwards.
bool CreateKey(const QString& path, QString* error) {
  QByteArray fresh(static_cast<qsizetype>(crypto_secretbox_KEYBYTES), '\0');
  randombytes_buf(fresh.data(), static_cast<size_t>(fresh.size()));
  const auto result = AtomicFile::CreateNew(path, fresh, AtomicFile::NewFileMode::OwnerOnly, error);
  sodium_memzero(fresh.data(), static_cast<size_t>(fresh.size()));
  // Another process that made the key first wins; its key is read next.
  return result != AtomicFile::CreateResult::Failed;
}

bool LoadKey(SecretKey& key, bool create, QString* error) {
  // Has to come before the random bytes and the secretbox calls; it may be repeated, as later
  // calls merely report that the library is already started.
  if (sodium_init() < 0) return Fail(error, QStringLiteral("the crypto library cannot start"));
  const QString path = DataProtection::KeyPath();
  if (path.isEmpty()) return Fail(error, QStringLiteral("there is no folder for the secret key"));
  KeyState state = ReadKey(path, key);
  if (state == KeyState::Missing && create) {
    QString folder_error;
    // The folder comes first because CreateNew puts its temporary file there.
    if (!AppFolders::EnsureFolder(QFileInfo(path).absolutePath(), &folder_error)) return Fail(error, folder_error);
    if (!CreateKey(path, error)) return false;
    state = ReadKey(path, key);
  }
  switch (state) {
    case KeyState::Usable:
      return true;
    // Reached when creation was not asked for, or when the file vanished between CreateKey and the
    // second read.
    case KeyState::Missing:
      return Fail(error, QStringLiteral("there is no secret key at %1").arg(path));
    case KeyState::Unusable:
      break;
  }
  return Fail(error, QStringLiteral("the secret key %1 is not 32 readable bytes; it is left as it is").arg(path));
}

}  // namespace

QString DataProtection::KeyPath() {
  const QString root = AppFolders::DataRoot();
  // An empty root must stay empty: with the name appended it would become "/secret.key", at the
  // top of the file system.
  return root.isEmpty() ? QString() : root + QStringLiteral("/secret.key");
}

std::optional<QString> DataProtection::Protect(const QString& clear, QString* error) {
  if (clear.isEmpty()) return QString();
  KeyHolder holder;
  if (!LoadKey(holder.key, true, error)) return std::nullopt;

  QByteArray plain = clear.toUtf8();
  // Layout: 24 bytes of nonce, 16 of authentication tag, then as many as the UTF-8 text. "hi"
  // gives 42 bytes, 56 characters of base64 and 61 with the prefix.
  QByteArray sealed(static_cast<qsizetype>(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) + plain.size(),
                    '\0');
  auto* nonce = reinterpret_cast<unsigned char*>(sealed.data());
  // A nonce must not repeat under one key, so each call draws a new one; the same text therefore
  // gives a different result each time.
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(plain.constData()),
                        static_cast<unsigned long long>(plain.size()), nonce, holder.key.data());
  sodium_memzero(plain.data(), static_cast<size_t>(plain.size()));
  return kPrefix.toString() + QString::fromLatin1(sealed.toBase64());
}

std::optional<QString> DataProtection::Unprotect(const QString& stored, QString* error) {
  if (!stored.startsWith(kPrefix)) return stored;
  // Without the abort flag Qt skips characters outside the alphabet and decodes the rest.
  // Characters beyond Latin-1 become '?', which is rejected as well.
  const auto decoded = QByteArray::fromBase64Encoding(
      stored.mid(kPrefix.size()).toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
  constexpr qsizetype kOverhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
  // The minimum of 40 bytes keeps the sizes computed below from going negative.
  if (decoded.decodingStatus != QByteArray::Base64DecodingStatus::Ok || decoded.decoded.size() < kOverhead) {
    Fail(error, QStringLiteral("the protected text is damaged"));
    return std::nullopt;
  }
  KeyHolder holder;
  // Never creates a key: a new one could not open a value sealed under an old one.
  if (!LoadKey(holder.key, false, error)) return std::nullopt;

  const auto* nonce = reinterpret_cast<const unsigned char*>(decoded.decoded.constData());
  // The box is tag and ciphertext: 42 decoded bytes leave a box of 18 and a text of 2.
  const qsizetype box_size = decoded.decoded.size() - static_cast<qsizetype>(crypto_secretbox_NONCEBYTES);
  QByteArray plain(box_size - static_cast<qsizetype>(crypto_secretbox_MACBYTES), '\0');
  // The tag is checked first, so another key or a single changed byte fails here instead of giving
  // wrong text.
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), nonce + crypto_secretbox_NONCEBYTES,
                                 static_cast<unsigned long long>(box_size), nonce, holder.key.data()) != 0) {
    Fail(error, QStringLiteral("the protected text does not open with this user's key"));
    return std::nullopt;
  }
  QString clear = QString::fromUtf8(plain);
  sodium_memzero(plain.data(), static_cast<size_t>(plain.size()));
  return clear;
}

}  // namespace Quorvelle::App::Services
