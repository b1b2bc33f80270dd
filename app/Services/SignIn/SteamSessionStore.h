#pragma once
// "steam.json" in the settings folder: one compact JSON object with the keys
// "Token", "SteamId", "Name", "Avatar" in that order, all strings; the token
// is written protected for the current user (a clear token from an older
// file is still read). Keys are matched exactly (letter case counts); other
// keys are skipped; an absent key reads as "".

#include <QByteArray>
#include <QString>
#include <optional>

#include "app/Services/Settings/JsonFile.h"
#include "app/Services/SignIn/SteamSession.h"

namespace Quorvelle::App::Services {

class SteamSessionStore {
 public:
  // A session file holds four short texts (a real sign-in gives a few
  // kilobytes). Save refuses a larger one, since Load would not read it.
  static constexpr qint64 kMaxFileBytes = 1024 * 1024;

  // "steam.json" in the settings folder (which this creates); nothing, with
  // *error, when the folder cannot be made.
  static std::optional<QString> FilePath(QString* error = nullptr);

  // The stored session when the file exists, parses, is not null, and has a
  // non-empty Token and SteamId; otherwise nothing. Never writes.
  static std::optional<SteamSession> Load();

  // Replaces the file in one step (0600 when new). A session without a
  // token keeps a stored token that does not open now. False, with *error,
  // a notice and the old file untouched, when the folder, the key or the
  // write fails, or when the file would be over kMaxFileBytes.
  static bool Save(const SteamSession& session, QString* error = nullptr);

  // Deletes the file; a missing file and any failure are ignored.
  static void Clear();

  // The format alone, for the store and its tests.
  // Nothing, with *error, when the token cannot be protected.
  static std::optional<QByteArray> Serialize(const SteamSession& session, QString* error = nullptr);
  using ParseOutcome = JsonReadOutcome;
  // Fields as read (the token opened, or "" with a notice and its stored
  // form kept when it cannot be).
  static ParseOutcome Parse(const QByteArray& file_bytes, SteamSession& session, QString* error = nullptr);
};

}  // namespace Quorvelle::App::Services
