#pragma once
// Notices the services raise for the user (a settings file kept aside, a
// sound that could not be written, a protected value that cannot be opened,
// a secret key that cannot be used). Each is logged as a Qt warning at once
// and kept until the view model takes them to show in the server tab.

#include <QString>
#include <QStringList>

namespace Quorvelle::App::Services {

class Notices {
 public:
  // Safe from any thread.
  static void Add(const QString& text);
  // The notices raised since the last call, oldest first.
  static QStringList TakeAll();
};

}  // namespace Quorvelle::App::Services
