/*
 * Writes the new build to a side file, then puts it at the executable's path by renaming.
 * InstallUpdate prepares that file, tries the hard-link route and falls back to SwapByMovingAside,
 * with the failing branches undoing what came before them. A successful swap leaves the previous
 * build under the old name until RemoveOldBuild is called.
 */
#include "app/Services/Update/UpdateInstall.h"

#include <QFile>
#include <optional>
#include <string>

namespace Quorvelle::App::Services {
namespace {

std::string Local(const QString& path) { return QFile::encodeName(path).toStdString(); }

// The order the executable is replaced in when it cannot be hard-linked:
// moved aside, then the new file moved in, and moved back if that fails.
bool SwapByMovingAside(const std::string& executable, const std::string& newBuild, const std::string& oldBuild,
                       UpdateFileOps& files) {
  if (!files.Rename(executable, oldBuild)) {
    files.Remove(newBuild);
    return false;
  }
  if (files.Rename(newBuild, executable)) return true;
  // The new file is dropped only once the executable is back; if that rename fails too, both side
  // files stay on disk.
  if (files.Rename(oldBuild, executable)) files.Remove(newBuild);
  return false;
}

}  // namespace

QString NewBuildPath(const QString& executablePath) { return executablePath + QStringLiteral(".new"); }

QString OldBuildPath(const QString& executablePath) { return executablePath + QStringLiteral(".old"); }

bool InstallUpdate(const QString& executablePath, const QByteArray& newBuild, UpdateFileOps& files) {
  const std::string executable = Local(executablePath);
  const std::string newPath = Local(NewBuildPath(executablePath));
  const std::string oldPath = Local(OldBuildPath(executablePath));

  const std::optional<mode_t> mode = files.ModeOf(executable);
  if (!mode || !files.WriteFile(newPath, newBuild, *mode)) return false;
  // The old name must be free first, since a hard link cannot be made over an existing name.
  if (!files.Remove(oldPath)) {
    files.Remove(newPath);
    return false;
  }
  bool swapped = false;
  if (files.Link(executable, oldPath)) {
    // The running build now has two names, so this rename takes away only one of them.
    swapped = files.Rename(newPath, executable);
    if (!swapped) {
      files.Remove(oldPath);
      files.Remove(newPath);
    }
  } else {
    swapped = SwapByMovingAside(executable, newPath, oldPath, files);
  }
  files.SyncFolderOf(executable);
  return swapped;
}

void RemoveOldBuild(const QString& executablePath, UpdateFileOps& files) {
  if (executablePath.isEmpty()) return;
  files.Remove(Local(OldBuildPath(executablePath)));
}

}  // namespace Quorvelle::App::Services
