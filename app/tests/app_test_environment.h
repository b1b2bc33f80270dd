#pragma once
// A private home for one test: XDG_CONFIG_HOME and XDG_DATA_HOME point into a
// fresh temporary folder, the profile is cleared and the user name is fixed,
// and all of it is put back afterwards. Pending notices are dropped at both
// ends so each test sees only its own.

#include <sys/stat.h>

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <filesystem>
#include <optional>

#include "app/Services/Settings/AppSettings.h"
#include "app/Services/Settings/OsUserName.h"
#include "app/Services/Shared/Notices.h"
#include "tests/support/temp_dir.h"

namespace Quorvelle::App::Services::Testing {

class ScopedEnvironmentVariable {
 public:
  ScopedEnvironmentVariable(const char* name, const QByteArray& value) : name_(name) {
    if (qEnvironmentVariableIsSet(name)) previous_ = qgetenv(name);
    qputenv(name, value);
  }
  ~ScopedEnvironmentVariable() {
    if (previous_) {
      qputenv(name_, *previous_);
    } else {
      qunsetenv(name_);
    }
  }
  ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
  ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

 private:
  const char* name_;
  std::optional<QByteArray> previous_;
};

class AppTestEnvironment {
 public:
  AppTestEnvironment()
      : config_("XDG_CONFIG_HOME", QFile::encodeName(Path("config"))),
        data_("XDG_DATA_HOME", QFile::encodeName(Path("data"))),
        user_(QStringLiteral("tester")) {
    AppSettings::SetProfileName(std::nullopt);
    Notices::TakeAll();
  }
  ~AppTestEnvironment() {
    AppSettings::SetProfileName(std::nullopt);
    Notices::TakeAll();
  }

  QString Path(const char* relative) const { return QString::fromStdString((dir_ / relative).string()); }
  QString ConfigRoot() const { return Path("config/Quorvelle"); }
  QString SettingsFile() const { return Path("config/Quorvelle/settings.json"); }
  QString KeyFile() const { return Path("data/Quorvelle/secret.key"); }

 private:
  qv::test::TempDir dir_;
  ScopedEnvironmentVariable config_;
  ScopedEnvironmentVariable data_;
  OsUserName::ScopedOverride user_;
};

inline QByteArray ReadAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

inline bool WriteAll(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Permission bits of a file or folder (links followed), or -1.
inline int ModeOf(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return -1;
  return static_cast<int>(info.st_mode & 07777);
}

}  // namespace Quorvelle::App::Services::Testing
