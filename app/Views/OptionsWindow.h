#pragma once
// The options window over the main view model, shown modal over its owner.
// It edits the process's settings on "Save"; the theme preview and the
// microphone test act at once and every other way of closing undoes the
// preview. The caller hears when it has closed; there is no result.

#include <QObject>
#include <functional>
#include <memory>

#include "app/ViewModels/OptionsViewModel.h"
#include "app/Views/OwnedWindow.h"

class QQmlEngine;
class QQuickWindow;
class QWindow;

namespace Quorvelle::App::ViewModels {
class MainViewModel;
}

namespace Quorvelle::App::Views {

class OptionsWindow : public QObject {
  Q_OBJECT

 public:
  // Reads the settings and the device lists and starts the level meter; the
  // engine and the view model must outlive the window.
  OptionsWindow(QQmlEngine& engine, ViewModels::MainViewModel& main, QObject* parent = nullptr);
  ~OptionsWindow() override;

  // Shows the window over the owner; `closed` runs once after it has closed
  // by any means (at once, from the event loop, when it cannot be built).
  // One showing per object.
  void Show(QWindow* owner, std::function<void()> closed);

  ViewModels::OptionsViewModel& Options() { return options_; }
  // The shown window; null before Show or when it could not be built.
  QQuickWindow* Window() const { return window_.get(); }

 private:
  QQmlEngine& engine_;
  ViewModels::OptionsViewModel options_;
  // Declared after the object it binds to, so it goes first.
  OwnedWindow window_;
};

}  // namespace Quorvelle::App::Views
