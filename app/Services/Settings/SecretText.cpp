/*
 * Converts secrets between stored and clear form through DataProtection, carrying along the stored
 * form of one that does not open.
 */
#include "app/Services/Settings/SecretText.h"

#include "app/Services/Settings/DataProtection.h"
#include "app/Services/Shared/Notices.h"

namespace Quorvelle::App::Services {

SecretText SecretText::FromStored(const QString& stored, const QString& what) {
  QString error;
  if (auto clear = DataProtection::Unprotect(stored, &error)) return SecretText(std::move(*clear));
  Notices::Add(QStringLiteral("%1 could not be opened (%2); it is empty for now and kept as stored, so the right key "
                              "brings it back.")
                   .arg(what, error));
  SecretText unopened;
  unopened.unopened_ = stored;
  return unopened;
}

std::optional<QString> SecretText::ToStored(QString* error) const {
  // Must come before Protect: the text reads as "" in this state, and protecting that would lose
  // the stored secret.
  if (unopened_) return unopened_;
  return DataProtection::Protect(*this, error);
}

}  // namespace Quorvelle::App::Services
