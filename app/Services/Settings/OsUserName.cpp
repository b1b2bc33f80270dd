/*
 * Finds the user name in a fixed order: the process-wide override, the system account, then the
 * environment. One mutex guards the override for readers and for ScopedOverride.
 */
#include "app/Services/Settings/OsUserName.h"

#include <QMutex>
#include <QMutexLocker>

#include "app/Services/Shared/OsAccount.h"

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

}  // namespace

QString OsUserName::Current() {
  {
    QMutexLocker lock(&OverrideMutex());
    if (OverrideName()) return *OverrideName();
  }
  if (const auto account = CurrentOsAccount(); account && !account->Name.isEmpty()) return account->Name;
  return qEnvironmentVariable("USER");
}

OsUserName::ScopedOverride::ScopedOverride(QString name) {
  QMutexLocker lock(&OverrideMutex());
  // Keeping the earlier value lets overrides nest, provided they end in reverse order.
  previous_ = OverrideName();
  OverrideName() = std::move(name);
}

OsUserName::ScopedOverride::~ScopedOverride() {
  QMutexLocker lock(&OverrideMutex());
  OverrideName() = previous_;
}

}  // namespace Quorvelle::App::Services
