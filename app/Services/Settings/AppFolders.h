#pragma once
// Where the application keeps its per-user files. The roaming folder (the
// settings folder without a profile) is $XDG_CONFIG_HOME/Quorvelle, the
// data folder (the secret key) $XDG_DATA_HOME/Quorvelle; an XDG variable
// that is empty or not an absolute path is ignored in favour of
// $HOME/.config and $HOME/.local/share. Folders we create are 0700.

#include <QString>

namespace Quorvelle::App::Services {

class AppFolders {
 public:
  // Not created here; empty when there is no home folder to start from.
  static QString RoamingRoot();
  static QString DataRoot();

  // What a profile name contributes to the settings folder: its UTF-16 units
  // that are letters (Lu, Ll, Lt, Lm, Lo), decimal digits (Nd), "-" or "_",
  // in order. Empty when nothing remains (a blank name included).
  static QString ProfileFolderName(const QString& profile);

  // Creates the folder and every missing parent, each new one 0700; an
  // existing folder (or a link to one) is left as it is. False with a reason
  // when a part of the path is not a folder or cannot be made.
  static bool EnsureFolder(const QString& path, QString* error);

  // fsync of a folder, so a rename or link in it survives a crash. False
  // when the folder cannot be opened or synced.
  static bool SyncFolder(const QString& path);
};

}  // namespace Quorvelle::App::Services
