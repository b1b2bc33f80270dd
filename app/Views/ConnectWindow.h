#pragma once
// The window in which the user picks or types the server to connect to,
// shown modal over its owner. After it has closed the caller reads Result
// (built only by "Connect") and AddToBookmarks, then stores, saves and
// connects; the window itself changes no settings.

#include <QObject>
#include <functional>
#include <memory>
#include <optional>

#include "app/Services/Settings/AppSettings.h"
#include "app/ViewModels/ConnectViewModel.h"
#include "app/Views/OwnedWindow.h"

class QQmlEngine;
class QQuickWindow;
class QWindow;

namespace Quorvelle::App::Views {

class ConnectWindow : public QObject {
  Q_OBJECT

 public:
  // Reads the settings once; the engine must outlive the window.
  ConnectWindow(QQmlEngine& engine, const Services::AppSettings& settings, QObject* parent = nullptr);
  ~ConnectWindow() override;

  // Shows the window over the owner; `closed` runs once after it has closed
  // by any means (at once, from the event loop, when it cannot be built).
  // One showing per object.
  void Show(QWindow* owner, std::function<void()> closed);

  // The target built by "Connect"; none after "Cancel", Escape or a close.
  const std::optional<Services::Bookmark>& Result() const { return form_.Result(); }
  // Whether "Add to bookmarks" was ticked when "Connect" was pressed.
  bool AddToBookmarks() const { return form_.AddToBookmarks(); }

  ViewModels::ConnectViewModel& Form() { return form_; }
  // The shown window; null before Show or when it could not be built.
  QQuickWindow* Window() const { return window_.get(); }

 private:
  QQmlEngine& engine_;
  ViewModels::ConnectViewModel form_;
  // Declared after the form it binds to, so it goes first.
  OwnedWindow window_;
};

}  // namespace Quorvelle::App::Views
