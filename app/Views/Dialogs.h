#pragma once
// The three small modal dialogs of the main window: a message, a yes-or-no
// question and a one-line entry. Each call builds a new window over its
// owner, centred on it, and lets it go once it has closed; the answer comes
// to the callback on the interface thread after the window closed, so the
// caller never waits in a nested event loop. Closing through the title bar
// counts as "Close", "No" or "Cancel".

#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

class QQmlEngine;
class QQuickWindow;
class QWindow;

namespace Quorvelle::App::Views {

class Dialogs {
 public:
  // The engine must outlive every dialog opened through this service.
  explicit Dialogs(QQmlEngine& engine);

  // Each returns the open dialog window (deleted after it closes), or
  // nullptr when it could not be built, in which case `done` still runs with
  // the cancelled answer.
  QQuickWindow* Message(QWindow* owner, const QString& title, const QString& text, std::function<void()> done);
  // True only when "Yes" was pressed.
  QQuickWindow* Confirm(QWindow* owner, const QString& title, const QString& text, std::function<void(bool)> done);
  // The text as entered after "OK" (possibly empty); nullopt otherwise.
  QQuickWindow* Input(QWindow* owner, const QString& title, const QString& prompt, const QString& initial_text,
                      bool masked, std::function<void(std::optional<QString>)> done);

 private:
  // Builds the dialog from its QML file and shows it; `closed` reads the
  // answer from the window as it closes.
  QQuickWindow* Open(const char* file, QWindow* owner, const QString& title, QVariantMap properties,
                     std::function<void(QQuickWindow&)> closed, std::function<void()> failed);

  QQmlEngine& engine_;
};

}  // namespace Quorvelle::App::Views
