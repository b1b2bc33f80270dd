#include "app/Views/ModalWindow.h"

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

OwnedWindow BuildWindow(QQmlEngine& engine, const char* file, const QVariantMap& properties) {
  QQmlComponent component(&engine, ViewUrl(file));
  std::unique_ptr<QObject> object(component.createWithInitialProperties(properties));
  if (!qobject_cast<QQuickWindow*>(object.get())) {
    qWarning("window %s could not be built: %s", file, qPrintable(component.errorString()));
    return nullptr;
  }
  return OwnedWindow(static_cast<QQuickWindow*>(object.release()));
}

void ShowModal(QQuickWindow& window, QWindow* owner, std::function<void(QQuickWindow&)> closed) {
  window.setFlags(Qt::Dialog);
  window.setModality(Qt::WindowModal);
  window.setTransientParent(owner);
  // Placed by hand: not every platform centres a transient window itself.
  QRect frame(QPoint(), window.size());
  frame.moveCenter(CentreFor(owner));
  window.setPosition(frame.topLeft());

  // Hand the window over once the close has finished unwinding.
  QQuickWindow* shown = &window;
  auto connection = std::make_shared<QMetaObject::Connection>();
  *connection = QObject::connect(shown, &QWindow::visibleChanged, shown, [shown, closed, connection](bool visible) {
    if (visible) return;
    QObject::disconnect(*connection);
    QTimer::singleShot(0, shown, [shown, closed] { closed(*shown); });
  });
  window.show();
  window.requestActivate();
}

OwnedWindow BuildAndShowModal(QQmlEngine& engine, const char* file, const QVariantMap& properties, QWindow* owner,
                              QObject& context, std::function<void()> closed) {
  OwnedWindow window = BuildWindow(engine, file, properties);
  if (!window) {
    QTimer::singleShot(0, &context, std::move(closed));
    return nullptr;
  }
  ShowModal(*window, owner, [closed](QQuickWindow&) { closed(); });
  return window;
}

}  // namespace Quorvelle::App::Views
