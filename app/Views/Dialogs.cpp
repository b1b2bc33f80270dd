#include "app/Views/Dialogs.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QTimer>
#include <memory>

#include "app/Views/ViewSetup.h"

namespace Quorvelle::App::Views {

namespace {

// The centre of the owner's frame, or of the primary screen without owner.
QPoint CentreFor(const QWindow* owner) {
  if (owner) return owner->geometry().center();
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry().center() : QPoint();
}

}  // namespace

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
        if (!window.property("answered").toBool()) return done(std::nullopt);
        done(window.property("answer").toString());
      },
      [done] { done(std::nullopt); });
}

QQuickWindow* Dialogs::Open(const char* file, QWindow* owner, const QString& title, QVariantMap properties,
                            std::function<void(QQuickWindow&)> closed, std::function<void()> failed) {
  QQmlComponent component(&engine_, ViewUrl(file));
  std::unique_ptr<QObject> object(component.createWithInitialProperties(properties));
  auto* window = qobject_cast<QQuickWindow*>(object.get());
  if (!window) {
    qWarning("dialog %s could not be built: %s", file, qPrintable(component.errorString()));
    QTimer::singleShot(0, qApp, std::move(failed));
    return nullptr;
  }
  object.release();
  window->setTitle(title);
  window->setFlags(Qt::Dialog);
  window->setModality(Qt::WindowModal);
  window->setTransientParent(owner);
  // Placed by hand: not every platform centres a transient window itself.
  QRect frame(QPoint(), window->size());
  frame.moveCenter(CentreFor(owner));
  window->setPosition(frame.topLeft());

  // Read the answer as the window hides, hand it over once the close has
  // finished unwinding, and only then let the window go.
  auto connection = std::make_shared<QMetaObject::Connection>();
  *connection = QObject::connect(window, &QWindow::visibleChanged, window, [window, closed, connection](bool visible) {
    if (visible) return;
    QObject::disconnect(*connection);
    auto deliver = [window, closed] {
      closed(*window);
      window->deleteLater();
    };
    QTimer::singleShot(0, window, deliver);
  });
  window->show();
  window->requestActivate();
  return window;
}

}  // namespace Quorvelle::App::Views
