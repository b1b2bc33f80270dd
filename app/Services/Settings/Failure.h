#pragma once
// How the settings files' operations fail: false, and the reason in the
// caller's error text when the caller asked for one.

#include <QString>

namespace Quorvelle::App::Services {

inline bool Fail(QString* error, const QString& reason) {
  if (error) *error = reason;
  return false;
}

}  // namespace Quorvelle::App::Services
