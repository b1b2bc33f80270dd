/*
 * Looks up the real user id with the reentrant system call and copies the name and home folder
 * into Qt strings while the buffer they point into still exists.
 */
#include "app/Services/Shared/OsAccount.h"

#include <pwd.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <vector>

namespace Quorvelle::App::Services {

std::optional<OsAccount> CurrentOsAccount() {
  const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<size_t>(suggested) : 4096);
  passwd entry{};
  passwd* found = nullptr;
  // A name service may need more room than it suggests; grow a few times.
  for (int attempt = 0; attempt < 4; ++attempt) {
    const int rc = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
    if (rc == ERANGE) {
      // From the 4096 fallback the attempts use 4096, 16384, 65536 and 262144 bytes.
      buffer.resize(buffer.size() * 4);
      continue;
    }
    // An unknown account comes back as rc 0 with found null, so both are tested.
    if (rc != 0 || found == nullptr) return std::nullopt;
    OsAccount account;
    if (found->pw_name != nullptr) account.Name = QString::fromLocal8Bit(found->pw_name);
    if (found->pw_dir != nullptr) account.Home = QFile::decodeName(found->pw_dir);
    return account;
  }
  return std::nullopt;
}

}  // namespace Quorvelle::App::Services
