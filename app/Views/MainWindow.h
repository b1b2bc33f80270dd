#pragma once
// The main window as C++ sees it: the layout built over one view model and
// one window controller, its icon set, ready to show. Start-up makes one;
// the controller uses it as the owner of dialogs and to scroll the chat.

#include <QString>

#include "app/Views/OwnedWindow.h"

class QQmlEngine;
class QQuickItem;

namespace Quorvelle::App::ViewModels {
class MainViewModel;
}

namespace Quorvelle::App::Views {

class MainWindowActions;

class MainWindow {
 public:
  // Both must outlive the window. Window() is null when the layout could not
  // be built (the reason went to the log).
  MainWindow(QQmlEngine& engine, ViewModels::MainViewModel& view_model, MainWindowActions& actions);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  QQuickWindow* Window() const { return window_.get(); }
  void Show();
  // Brings the chat view to its newest line.
  void ScrollChatToEnd();
  // Gives the chat box the keyboard.
  void FocusChatInput();
  // A named element of the layout ("ChatScroll", "Acrylic"), or nullptr.
  QQuickItem* Find(const QString& object_name) const;

 private:
  OwnedWindow window_;
};

}  // namespace Quorvelle::App::Views
