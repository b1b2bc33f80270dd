#pragma once
// The operating-system user name, the default nickname of new settings and
// bookmarks: the account name of the real user id, else $USER, else "".
// Tests replace it so written files do not depend on who runs them.

#include <QString>
#include <optional>

namespace Quorvelle::App::Services {

class OsUserName {
 public:
  // Asked of the system at every call (unless a test override is set).
  static QString Current();

  // Replaces the answer of Current() while it lives.
  class ScopedOverride {
   public:
    explicit ScopedOverride(QString name);
    ~ScopedOverride();
    ScopedOverride(const ScopedOverride&) = delete;
    ScopedOverride& operator=(const ScopedOverride&) = delete;

   private:
    std::optional<QString> previous_;
  };
};

}  // namespace Quorvelle::App::Services
