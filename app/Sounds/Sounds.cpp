/*
 * Unpacks the embedded recordings into a folder on disk and hands their paths to the native
 * engine. The constructor settles folder_ and runs Extract once; an empty folder_ afterwards turns
 * both Extract and Play into no-ops. Play also consults the current settings and the per-tick set
 * that a Tick object switches on and clears.
 */
#include "app/Sounds/Sounds.h"

#include <QFile>
#include <QFileInfo>

#include "app/Services/Settings/AppFolders.h"
#include "app/Services/Settings/AppSettings.h"
#include "app/Services/Settings/AtomicFile.h"
#include "app/Services/Shared/Notices.h"
#include "interop/NativeClient.h"
#include "interop/NativeMethods.h"

namespace Quorvelle::App::Services {

namespace {

QString FileOf(const QString& folder, const QString& name) { return folder + u'/' + name + QStringLiteral(".mp3"); }

}  // namespace

const QStringList& Sounds::Names() {
  static const QStringList names = {
      QStringLiteral("connected"), QStringLiteral("disconnected"), QStringLiteral("user_joined"),
      QStringLiteral("user_left"), QStringLiteral("message"),      QStringLiteral("kicked"),
      QStringLiteral("banned"),    QStringLiteral("muted"),        QStringLiteral("unmuted"),
      QStringLiteral("admin"),     QStringLiteral("update"),
  };
  return names;
}

QString Sounds::ResourcePath(const QString& name) {
  return QStringLiteral(":/Quorvelle/Sounds/") + name + QStringLiteral(".mp3");
}

Sounds::Sounds(Interop::NativeClient& client) : client_(client) {
  QString error;
  if (const auto settings_folder = AppSettings::DirectoryPath(&error)) {
    folder_ = *settings_folder + QStringLiteral("/sounds");
  } else {
    Notices::Add(QStringLiteral("The notification sounds are unavailable: %1").arg(error));
  }
  Extract();
}

void Sounds::Extract() {
  // The constructor has already added a notice for this case.
  if (folder_.isEmpty()) return;
  QString error;
  if (!AppFolders::EnsureFolder(folder_, &error)) {
    Notices::Add(QStringLiteral("The notification sounds could not be written: %1").arg(error));
    return;
  }
  for (const QString& name : Names()) {
    const QString path = FileOf(folder_, name);
    // Spares reading the resource when the user already has a file of that name.
    if (QFileInfo::exists(path)) continue;
    QFile resource(ResourcePath(name));
    // A recording that cannot be opened is passed over without a notice, and the loop goes on to
    // the next name.
    if (!resource.open(QIODevice::ReadOnly)) continue;
    const QByteArray bytes = resource.readAll();
    // Only Failed is reported; any other result, such as one for a file that appeared since the
    // check above, passes quietly.
    if (AtomicFile::CreateNew(path, bytes, AtomicFile::NewFileMode::Shared, &error) ==
        AtomicFile::CreateResult::Failed) {
      Notices::Add(QStringLiteral("The sound \"%1\" could not be written: %2").arg(name, error));
    }
  }
}

void Sounds::Play(const QString& name) {
  const AppSettings& settings = AppSettings::Current();
  if (!settings.NotificationSounds || folder_.isEmpty()) return;
  const QString path = FileOf(folder_, name);
  if (!QFileInfo::exists(path)) return;
  // A name is recorded only after the settings and file checks, so a call that plays nothing does
  // not use up its turn. Outside a tick, repeated calls all reach the engine.
  if (in_tick_) {
    if (played_in_tick_.contains(name)) return;
    played_in_tick_.insert(name);
  }
  Interop::NativeMethods::AudioPlayFile(client_.Handle(), path, settings.NotificationVolume);
}

}  // namespace Quorvelle::App::Services
