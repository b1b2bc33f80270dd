#include "app/Services/Settings/AppSettings.h"

#include <QDateTime>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include "app/Services/Settings/AppFolders.h"
#include "app/Services/Settings/AtomicFile.h"
#include "app/Services/Settings/FileKind.h"
#include "app/Services/Settings/JsonFile.h"
#include "app/Services/Settings/OsUserName.h"
#include "app/Services/Settings/SettingsJson.h"
#include "app/Services/Shared/Notices.h"
#include "app/Services/Shared/ServerAddress.h"

namespace Quorvelle::App::Services {

namespace {

const QString kSettingsFileName = QStringLiteral("settings.json");

// A settings file is a few kilobytes; a larger one is not ours to load,
// and so never ours to save either.
constexpr qint64 kMaxSettingsFileBytes = 16 * 1024 * 1024;

QMutex& ProfileMutex() {
  static QMutex mutex;
  return mutex;
}

std::optional<QString>& StoredProfileName() {
  static std::optional<QString> name;
  return name;
}

// Keeps what stands at path under a new timestamped name before the save
// replaces it. A rejected file is copied, not hard-linked: a link to
// "settings.json" when it is a symbolic link would be one more link to the
// target the save is about to overwrite, and a file owned by another user or
// on a file system without links cannot be linked at all. Something that is
// not a regular file (kind says what) is moved aside instead: a folder or a
// pipe cannot be copied, and no save could ever replace a folder.
bool KeepRejectedFile(const QString& path, const std::optional<QString>& kind, QString* error) {
  const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  for (int attempt = 1; attempt <= 1000; ++attempt) {
    QString aside = path + QStringLiteral(".rejected-") + stamp;
    if (attempt > 1) aside += QStringLiteral("-%1").arg(attempt);
    QString keep_error;
    const auto kept =
        kind ? AtomicFile::MoveToNew(path, aside, &keep_error) : AtomicFile::CopyToNew(path, aside, &keep_error);
    switch (kept) {
      case AtomicFile::CreateResult::Created:
        Notices::Add(kind ? QStringLiteral("The settings file was %1, not a regular file; it was moved aside as %2.")
                                .arg(*kind, aside)
                          : QStringLiteral("The settings file could not be read; it was kept as %1.").arg(aside));
        return true;
      case AtomicFile::CreateResult::AlreadyExists:
        continue;
      case AtomicFile::CreateResult::Failed:
        if (error) {
          *error = kind ? QStringLiteral("%1 is %2, not a regular file; remove it (it cannot be moved aside: %3)")
                              .arg(path, *kind, keep_error)
                        : QStringLiteral("cannot keep a copy of the rejected file: %1").arg(keep_error);
        }
        return false;
    }
  }
  if (error) *error = QStringLiteral("cannot find a free name for a copy of the rejected file");
  return false;
}

}  // namespace

Bookmark::Bookmark() : Nickname(OsUserName::Current()) {}

QString Bookmark::ToString() const {
  if (!Label.isEmpty()) return Label;
  return ShownServerAddress(Host, Port);
}

bool Bookmark::operator==(const Bookmark& other) const {
  return Label == other.Label && Host == other.Host && Port == other.Port && Nickname == other.Nickname &&
         ServerPassword.SameAs(other.ServerPassword) && ChannelPassword.SameAs(other.ChannelPassword) &&
         DefaultChannel == other.DefaultChannel;
}

AppSettings::AppSettings() : Nickname(OsUserName::Current()) {}

bool AppSettings::operator==(const AppSettings& other) const {
  return Theme == other.Theme && Nickname == other.Nickname && InputDeviceId == other.InputDeviceId &&
         OutputDeviceId == other.OutputDeviceId && InputMode == other.InputMode &&
         VadThresholdDb == other.VadThresholdDb && InputVolume == other.InputVolume &&
         OutputVolume == other.OutputVolume && PushToTalkKey == other.PushToTalkKey &&
         ShowTimestamps == other.ShowTimestamps && NotifyOnJoinLeave == other.NotifyOnJoinLeave &&
         NotificationSounds == other.NotificationSounds && NotificationVolume == other.NotificationVolume &&
         Bookmarks == other.Bookmarks && LastConnection == other.LastConnection;
}

AppSettings& AppSettings::Current() {
  static AppSettings settings;
  return settings;
}

std::optional<QString> AppSettings::ProfileName() {
  QMutexLocker lock(&ProfileMutex());
  return StoredProfileName();
}

void AppSettings::SetProfileName(std::optional<QString> name) {
  QMutexLocker lock(&ProfileMutex());
  StoredProfileName() = std::move(name);
}

std::optional<QString> AppSettings::DirectoryPath(QString* error) {
  QString folder = AppFolders::RoamingRoot();
  if (folder.isEmpty()) {
    if (error) *error = QStringLiteral("there is no home folder for the settings");
    return std::nullopt;
  }
  if (const auto profile = ProfileName()) {
    const QString kept = AppFolders::ProfileFolderName(*profile);
    if (!kept.isEmpty()) folder += QStringLiteral("/profiles/") + kept;
  }
  if (!AppFolders::EnsureFolder(folder, error)) return std::nullopt;
  return folder;
}

AppSettings AppSettings::Load() {
  const auto folder = DirectoryPath();
  if (!folder) return AppSettings();
  const QString path = *folder + u'/' + kSettingsFileName;
  if (!QFileInfo::exists(path)) return AppSettings();

  SettingsReadResult read;
  if (const auto bytes = ReadCappedFile(path, kMaxSettingsFileBytes, &read.error)) read = ReadSettingsJson(*bytes);
  switch (read.outcome) {
    case SettingsReadResult::Outcome::Parsed:
      return read.settings;
    case SettingsReadResult::Outcome::NullDocument:
      return AppSettings();
    case SettingsReadResult::Outcome::Rejected:
      break;
  }
  Notices::Add(
      QStringLiteral("The settings file %1 was not loaded (%2); the defaults are used.").arg(path, read.error));
  AppSettings defaults;
  defaults.rejected_file_pending_ = true;
  return defaults;
}

bool AppSettings::Save(QString* error_out) {
  QString error;
  const auto fail = [&]() {
    Notices::Add(QStringLiteral("The settings were not saved: %1").arg(error));
    if (error_out != nullptr) *error_out = error;
    return false;
  };
  const auto folder = DirectoryPath(&error);
  if (!folder) return fail();
  const auto bytes = WriteSettingsJson(*this, &error);
  if (!bytes) return fail();
  const QString path = *folder + u'/' + kSettingsFileName;
  // Checked at every save: a folder or a pipe may take the file's place after
  // the load, and left there it would fail every save from then on.
  const std::optional<QString> kind = NonRegularKindAt(path);
  if ((kind || (rejected_file_pending_ && QFileInfo::exists(path))) && !KeepRejectedFile(path, kind, &error))
    return fail();
  rejected_file_pending_ = false;
  if (!WriteCappedFile(path, *bytes, kMaxSettingsFileBytes, &error)) return fail();
  return true;
}

}  // namespace Quorvelle::App::Services
