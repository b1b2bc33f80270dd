#pragma once
// Per-user protection of secrets kept in files (bookmark passwords, the
// sign-in token): libsodium secretbox under a 32-byte key of this user in
// $XDG_DATA_HOME/Quorvelle/secret.key. A protected value is "qvp1:" and the
// base64 (with padding) of nonce + box. The key is made on first need and
// never replaced: a key file that is not exactly 32 readable bytes makes
// protection fail rather than orphan what was protected under it. A key of
// ours that others can read is made owner-only when it is read; one of
// another user's is used with a warning. Values that do not open are kept
// as stored by SecretText.

#include <QString>
#include <QStringView>
#include <optional>

namespace Quorvelle::App::Services {

class DataProtection {
 public:
  static constexpr QStringView kPrefix = u"qvp1:";

  // Where the key is (or will be) kept; empty without a home folder.
  static QString KeyPath();

  // "" stays "" (nothing to hide, and no key is made for it); any other text
  // comes back protected. Nothing, with *error, when the key cannot be made
  // or is unusable.
  static std::optional<QString> Protect(const QString& clear, QString* error = nullptr);

  // A value without the prefix is clear text from an older file and comes
  // back unchanged. Nothing, with *error, when a protected value cannot be
  // opened (no key, another key, damaged text).
  static std::optional<QString> Unprotect(const QString& stored, QString* error = nullptr);
};

}  // namespace Quorvelle::App::Services
