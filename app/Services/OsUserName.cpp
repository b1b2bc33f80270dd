/*
 * Finds the name of the user running the process: a scoped override comes first, then the account
 * entry of the real user id, then the USER variable. The override is shared by the whole process
 * and guarded by a mutex.
 */
#include "app/Services/OsUserName.h"

#include <pwd.h>
#include <unistd.h>

#include <QMutex>
#include <QMutexLocker>
#include <cerrno>
#include <vector>

namespace Quorvelle::App::Services {

namespace {

QMutex& OverrideMutex() {
  static QMutex mutex;
  return mutex;
}

std::optional<QString>& OverrideName() {
  static std::optional<QString> name;
  return name;
}

// sysconf() may give no size, and then 4096 bytes are tried. Each ERANGE makes the buffer four
// times larger, so the tries go 4096, 16384, 65536, 262144 before it gives up.
std::optional<QString> AccountName() {
  long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<size_t>(suggested) : 4096);
  passwd entry{};
  passwd* found = nullptr;
  // A name service may need more room than it suggests; grow a few times.
  for (int attempt = 0; attempt < 4; ++attempt) {
    const int rc = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
    if (rc == ERANGE) {
      buffer.resize(buffer.size() * 4);
      continue;
    }
    if (rc != 0 || found == nullptr || found->pw_name == nullptr || found->pw_name[0] == '\0') return std::nullopt;
    return QString::fromLocal8Bit(found->pw_name);
  }
  return std::nullopt;
}

}  // namespace

QString OsUserName::Current() {
  {
    // The inner block frees the lock before the account lookup, which may be slow.
    QMutexLocker lock(&OverrideMutex());
    if (OverrideName()) return *OverrideName();
  }
  if (auto name = AccountName()) return *name;
  return qEnvironmentVariable("USER");
}

OsUserName::ScopedOverride::ScopedOverride(QString name) {
  QMutexLocker lock(&OverrideMutex());
  previous_ = OverrideName();
  OverrideName() = std::move(name);
}

OsUserName::ScopedOverride::~ScopedOverride() {
  QMutexLocker lock(&OverrideMutex());
  OverrideName() = previous_;
}

}  // namespace Quorvelle::App::Services
