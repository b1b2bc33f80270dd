#pragma once
// The "settings.json" format: fifteen keys in a fixed order, indented by two
// spaces, passwords protected for the current user. Reading matches keys
// ignoring ASCII letter case, is strict about types and rejects the whole
// document for any bad value. JSON null: a text key keeps its default, a
// null bookmark in "Bookmarks" is dropped, a null "Bookmarks" or
// "LastConnection" keeps its default; a null number, bool or InputMode
// rejects the document.

#include <QByteArray>
#include <QString>
#include <optional>

#include "app/Services/Settings/AppSettings.h"
#include "app/Services/Settings/JsonFile.h"

namespace Quorvelle::App::Services {

struct SettingsReadResult {
  using Outcome = JsonReadOutcome;
  Outcome outcome = Outcome::Rejected;
  // The file's settings when parsed, else the defaults.
  AppSettings settings;
  // Why a document was rejected.
  QString error;
};

// The bytes of a settings file (byte-order marks and invalid UTF-8 handled
// as the file reader does). Protected passwords are opened; one that cannot
// be opened reads as empty with a notice and keeps its stored form.
SettingsReadResult ReadSettingsJson(const QByteArray& file_bytes);

// The file's bytes, or nothing with *error when a password cannot be
// protected or a float has no JSON form (NaN, infinity). A password kept in
// its stored form is written as it was.
std::optional<QByteArray> WriteSettingsJson(const AppSettings& settings, QString* error = nullptr);

}  // namespace Quorvelle::App::Services
