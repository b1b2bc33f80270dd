#pragma once
// The user's settings and saved servers of one profile, kept in
// "settings.json" in the profile's settings folder, and that folder itself
// (the home of every per-user file: "steam.json", "identity.txt",
// "client.log", "sounds"). One process-wide instance, AppSettings::Current(),
// is what every reader and editor works on in place.

#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

#include "app/Services/Settings/SecretText.h"
#include "interop/InputMode.h"

namespace Quorvelle::App::Services {

// A saved server. Copies are independent values.
class Bookmark {
 public:
  // Every field at its default; the nickname is the current user name.
  Bookmark();

  QString Label;
  QString Host = QStringLiteral("127.0.0.1");
  uint16_t Port = 9987;
  QString Nickname;
  SecretText ServerPassword;
  SecretText ChannelPassword;
  uint64_t DefaultChannel = 0;

  // The label when it has any character (blanks count), else "host:port".
  QString ToString() const;

  // Passwords compare with the stored forms they keep.
  bool operator==(const Bookmark& other) const;
};

class AppSettings {
 public:
  // Every field at its default; the nickname is the current user name.
  AppSettings();

  QString Theme = QStringLiteral("Dark");
  QString Nickname;
  QString InputDeviceId;
  QString OutputDeviceId;
  Interop::InputMode InputMode = Interop::InputMode::VoiceActivation;
  float VadThresholdDb = -40.0f;
  float InputVolume = 1.0f;
  float OutputVolume = 1.0f;
  QString PushToTalkKey = QStringLiteral("LeftCtrl");
  bool ShowTimestamps = true;
  bool NotifyOnJoinLeave = true;
  bool NotificationSounds = true;
  float NotificationVolume = 0.8f;
  QList<Bookmark> Bookmarks;
  Bookmark LastConnection;

  // The process-wide settings: defaults until start-up assigns Load()'s result.
  static AppSettings& Current();

  // The profile named on the command line; none at first. Start-up sets it
  // before anything looks up the folder.
  static std::optional<QString> ProfileName();
  static void SetProfileName(std::optional<QString> name);

  // The profile's settings folder, created (0700, with missing parents) at
  // every call: the roaming folder, or with a profile whose name keeps any
  // letter, digit, "-" or "_", its "profiles/<kept characters>" sub-folder.
  // Nothing, with *error, when it cannot be created. Safe from any thread.
  static std::optional<QString> DirectoryPath(QString* error = nullptr);

  // The settings of the file, or the defaults when there is no file, it
  // holds null, or it is rejected as a whole (any bad value). Never writes.
  static AppSettings Load();

  // Replaces "settings.json" in one step (0600 when new; a link stays a
  // link). The first save after a rejected load first keeps a copy of the
  // rejected file beside it under a new timestamped name (owner-only, never
  // replacing a file). Passwords that did not open at Load are written back
  // as they were stored until they are set again. A failure (including a
  // secret key that cannot be used, or a file too large for Load to read
  // again) leaves the file as it was, raises a notice and returns false,
  // with the reason in *error when asked for.
  bool Save(QString* error = nullptr);

  bool operator==(const AppSettings& other) const;

 private:
  // Load rejected an existing file that no save has kept aside yet.
  bool rejected_file_pending_ = false;
};

}  // namespace Quorvelle::App::Services
