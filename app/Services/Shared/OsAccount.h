#pragma once
// The system's record of the account running this process (the real user
// id): the default nickname and the home folder when $HOME is unusable.

#include <QString>
#include <optional>

namespace Quorvelle::App::Services {

struct OsAccount {
  QString Name;  // may be empty
  QString Home;  // may be empty
};

// Asked of the name service at every call; nothing when it knows no such
// account or does not answer.
std::optional<OsAccount> CurrentOsAccount();

}  // namespace Quorvelle::App::Services
