#pragma once
// The application: start-up after Qt is running, the main window's opening
// checks, and the one shutdown at quit. Start loads the settings into the
// process-wide instance, applies the theme, removes what an update left,
// makes the main view model and the main window, hooks the shutdown, reads
// the connection options and shows the window; once it is open the Steam
// session is checked, the command line's server connected and the update
// host asked.

#include <QObject>
#include <QQmlEngine>
#include <QStringList>
#include <memory>
#include <optional>

#include "app/Services/Settings/AppSettings.h"

namespace Quorvelle::App {

namespace ViewModels {
class MainViewModel;
}
namespace Views {
class Dialogs;
class MainWindowController;
}  // namespace Views
namespace Input {
class PushToTalk;
}
namespace Startup {
class QuitOnSignals;
}

class App : public QObject {
  Q_OBJECT

 public:
  // The command line as the user gave it, without the program name.
  explicit App(QStringList arguments, QObject* parent = nullptr);
  ~App() override;

  // False, with the reason in *error, when the view model or the main window
  // cannot be made; the program then ends.
  bool Start(QString* error);

  // The light palette for "Light" in any letter case, else the dark one.
  static void ApplyTheme(const QString& name);

  ViewModels::MainViewModel* ViewModel() const { return viewModel_.get(); }
  Views::MainWindowController* Controller() const { return controller_.get(); }
  const std::optional<Services::Bookmark>& ConnectionTarget() const { return target_; }

 signals:
  // The checks that follow the window's opening have all answered.
  void OpeningChecksFinished();

 private:
  void OnWindowOpened();
  // Runs once, however the application quits.
  void Shutdown();

  QStringList arguments_;
  QQmlEngine engine_;
  std::unique_ptr<Views::Dialogs> dialogs_;
  std::unique_ptr<ViewModels::MainViewModel> viewModel_;
  // Declared after the view model: the window it owns binds to it.
  std::unique_ptr<Views::MainWindowController> controller_;
  std::unique_ptr<Input::PushToTalk> pushToTalk_;
  std::unique_ptr<Startup::QuitOnSignals> quitOnSignals_;
  std::optional<Services::Bookmark> target_;
  bool shutDown_ = false;
};

}  // namespace Quorvelle::App
