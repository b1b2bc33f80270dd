/*
 * Builds a window from a QML file, shows it modally and turns its final properties into the
 * argument of the caller's callback. Message, Confirm and Input differ in the file, the initial
 * properties and how they read the answer; all three go through Open.
 */
#include "app/Views/Dialogs.h"

#include <QGuiApplication>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>
#include <memory>

#include "app/Views/ModalWindow.h"

namespace Quorvelle::App::Views {

Dialogs::Dialogs(QQmlEngine& engine) : engine_(engine) {}

QQuickWindow* Dialogs::Message(QWindow* owner, const QString& title, const QString& text, std::function<void()> done) {
  return Open(
      "MessageDialog.qml", owner, title, {{QStringLiteral("message"), text}}, [done](QQuickWindow&) { done(); },
      [done] { done(); });
}

QQuickWindow* Dialogs::Confirm(QWindow* owner, const QString& title, const QString& text,
                               std::function<void(bool)> done) {
  return Open(
      "ConfirmDialog.qml", owner, title, {{QStringLiteral("message"), text}},
      [done](QQuickWindow& window) { done(window.property("confirmed").toBool()); }, [done] { done(false); });
}

QQuickWindow* Dialogs::Input(QWindow* owner, const QString& title, const QString& prompt, const QString& initial_text,
                             bool masked, std::function<void(std::optional<QString>)> done) {
  return Open(
      "InputDialog.qml", owner, title,
      {{QStringLiteral("prompt"), prompt},
       {QStringLiteral("initialText"), initial_text},
       {QStringLiteral("masked"), masked}},
      [done](QQuickWindow& window) {
        // Pressing "OK" on an empty entry gives an empty string, not nullopt.
        if (!window.property("answered").toBool()) return done(std::nullopt);
        done(window.property("answer").toString());
      },
      [done] { done(std::nullopt); });
}

QQuickWindow* Dialogs::Open(const char* file, QWindow* owner, const QString& title, QVariantMap properties,
                            std::function<void(QQuickWindow&)> closed, std::function<void()> failed) {
  OwnedWindow built = BuildWindow(engine_, file, properties);
  if (!built) {
    // Queued, so the caller has the nullptr back before its callback runs.
    QTimer::singleShot(0, qApp, std::move(failed));
    return nullptr;
  }
  // The smart pointer gives up the window here; from now on the closed callback below has to free
  // it.
  QQuickWindow* window = built.release();
  window->setTitle(title);
  ShowModal(*window, owner, [closed](QQuickWindow& shown) {
    // The answer is read first, while the window still exists. The QPointer turns null if
    // something else deletes the window before the queued disposal.
    closed(shown);
    // Not from within the callback of the window's own timer.
    QTimer::singleShot(0, qApp, [window = QPointer<QQuickWindow>(&shown)] { OwnedWindow disposed(window.data()); });
  });
  return window;
}

}  // namespace Quorvelle::App::Views
