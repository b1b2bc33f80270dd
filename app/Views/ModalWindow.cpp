#include "app/Views/ModalWindow.h"

#include <QGuiApplication>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTimer>
#include <algorithm>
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

// The item that takes the keyboard when the window is next active: the
// innermost focus of its scopes (an inactive window has no active focus item).
QQuickItem* PendingFocus(QQuickWindow& window) {
  QQuickItem* item = window.contentItem();
  while (item != nullptr && item->isFocusScope() && item->scopedFocusItem() != nullptr) item = item->scopedFocusItem();
  return item == window.contentItem() ? nullptr : item;
}

// A control of the window that can hold the keyboard (the window's own root
// holds it only when nothing does).
bool CanTakeFocus(const QQuickItem* item, const QQuickWindow& window) {
  return item != nullptr && item != window.contentItem() && item->window() == &window && item->isVisible() &&
         item->isEnabled();
}

// After a dialog the keyboard goes back to the control that opened it; when
// that is gone (a menu's item), to what the owner's focus is now, else to the
// item the owner names for it ("defaultFocusItem").
void ReturnFocus(QQuickWindow& owner, QQuickItem* opener, const QWindow& closed) {
  if (CanTakeFocus(opener, owner)) {
    opener->forceActiveFocus(Qt::OtherFocusReason);
  } else if (!CanTakeFocus(PendingFocus(owner), owner)) {
    auto* fallback = owner.property("defaultFocusItem").value<QQuickItem*>();
    if (CanTakeFocus(fallback, owner)) fallback->forceActiveFocus(Qt::OtherFocusReason);
  }
  // Not over a dialog opened since (the next one of a sequence).
  const QWindowList windows = QGuiApplication::topLevelWindows();
  const bool another = std::any_of(windows.begin(), windows.end(), [&](const QWindow* window) {
    return window != &closed && window->isVisible() && window->transientParent() == &owner;
  });
  if (!another) owner.requestActivate();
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

  // Hand the window over once the close has finished unwinding, with the
  // keyboard back in the owner.
  QQuickWindow* shown = &window;
  QPointer<QQuickWindow> quickOwner = qobject_cast<QQuickWindow*>(owner);
  QPointer<QQuickItem> opener = quickOwner ? quickOwner->activeFocusItem() : nullptr;
  auto connection = std::make_shared<QMetaObject::Connection>();
  *connection = QObject::connect(
      shown, &QWindow::visibleChanged, shown, [shown, closed, connection, quickOwner, opener](bool visible) {
        if (visible) return;
        QObject::disconnect(*connection);
        QTimer::singleShot(0, shown, [shown, closed, quickOwner, opener] {
          if (quickOwner) ReturnFocus(*quickOwner, opener, *shown);
          closed(*shown);
        });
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
