#pragma once
// Self-update from the maker's update host: find a newer published build,
// download and verify it, put it in place of the running executable and
// start it. Results come back to the caller through callbacks that run on
// its thread; nothing here blocks it.

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "app/Services/Shared/HttpGet.h"
#include "app/Services/Shared/ServiceLimits.h"
#include "app/Services/Update/UpdateFileOps.h"
#include "app/Services/Update/UpdateManifest.h"

namespace Quorvelle::App::Services {

struct UpdateApplyOptions;

class Updater {
 public:
  // The running executable's full path, read once: after an update has
  // replaced the file, the system would name the running image as deleted.
  // Empty when it cannot be found.
  static QString RunningExecutablePath();

  // Removes "<executable>.old" left by the previous update; failures are
  // ignored and the next start tries again.
  static void CleanupAfterUpdate(const QString& executablePath = RunningExecutablePath(),
                                 UpdateFileOps& files = UpdateFileOps::Real());

  // Fetches "/quorvelle/manifest.txt" from the update host; done receives the
  // published build when it is newer than currentVersion, else none (also
  // for every failure, and when no update host is configured). done does not
  // run when context goes away first.
  static void CheckAsync(const QString& currentVersion, QObject* context,
                         std::function<void(std::optional<UpdateInfo>)> done, HttpLimits limits = kManifestLimits);
  // The same against the native core's version.
  static void CheckAsync(QObject* context, std::function<void(std::optional<UpdateInfo>)> done);

  static bool IsNewer(const QString& candidate, const QString& current);

  // Downloads info.Url (https only), checks its SHA-256 against info.Sha256,
  // swaps it in beside the executable and starts it with no arguments. done
  // receives true when the new build is in place and started. While one
  // update is being applied, another gets false at once and touches nothing.
  static void ApplyAsync(const UpdateInfo& info, QObject* context, std::function<void(bool)> done);
  static void ApplyAsync(const UpdateInfo& info, QObject* context, std::function<void(bool)> done,
                         const UpdateApplyOptions& options);
};

struct UpdateApplyOptions {
  QString executablePath = Updater::RunningExecutablePath();
  HttpLimits download = kDownloadLimits;
  UpdateFileOps* files = &UpdateFileOps::Real();
};

}  // namespace Quorvelle::App::Services
