#pragma once
// Puts a verified new build in the running executable's place. The name of
// the executable is never missing: the running build is hard-linked to
// "<exe>.old" and "<exe>.new" is renamed over the executable in one step.
// Where hard links are not possible the executable is moved aside first and
// moved back if the new file cannot take its place.

#include <QByteArray>
#include <QString>

#include "app/Services/Update/UpdateFileOps.h"

namespace Quorvelle::App::Services {

// The files beside the executable, by its full path.
QString NewBuildPath(const QString& executablePath);
QString OldBuildPath(const QString& executablePath);

// Writes the new build with the executable's permission bits, then swaps.
// True when the new build is at the executable's path. On false everything
// this call made is removed and the executable is where it was, except when
// even moving it back failed (then it waits in the old file).
bool InstallUpdate(const QString& executablePath, const QByteArray& newBuild, UpdateFileOps& files);

// Removes a left-over old file; failures are ignored.
void RemoveOldBuild(const QString& executablePath, UpdateFileOps& files);

}  // namespace Quorvelle::App::Services
