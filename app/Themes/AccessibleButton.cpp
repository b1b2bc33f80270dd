#include "app/Themes/AccessibleButton.h"

#include <QAccessible>
#include <QMetaObject>
#include <QQuickItem>
#include <QQuickWindow>

namespace Quorvelle::App::Themes {

namespace {

// The name the toolkit gives the class of an item's Accessible properties.
constexpr char kAttachedClass[] = "QQuickAccessibleAttached";
// A property of our menu entries: the key that picks the entry.
constexpr char kKeyBindingProperty[] = "keyBinding";

bool Flag(const QObject* attached, const char* name) { return attached && attached->property(name).toBool(); }

}  // namespace

AccessibleButton::AccessibleButton(QQuickItem* item) : QAccessibleObject(item), item_(item) {}

QQuickItem* AccessibleButton::item() const { return item_.data(); }

QObject* AccessibleButton::attached() const {
  const QQuickItem* shown = item_.data();
  if (!shown) return nullptr;
  for (QObject* child : shown->children()) {
    if (qstrcmp(child->metaObject()->className(), kAttachedClass) == 0) return child;
  }
  return nullptr;
}

bool AccessibleButton::isValid() const { return !item_.isNull(); }

QWindow* AccessibleButton::window() const { return item_ ? item_->window() : nullptr; }

QAccessibleInterface* AccessibleButton::parent() const {
  if (!item_) return nullptr;
  QQuickItem* parent_item = item_->parentItem();
  if (!parent_item) return nullptr;
  // The window's own root item is not read; the window stands for it.
  QQuickWindow* shown_in = item_->window();
  if (shown_in && parent_item == shown_in->contentItem()) return QAccessible::queryAccessibleInterface(shown_in);
  return QAccessible::queryAccessibleInterface(parent_item);
}

// A button is read as one thing: its label and background are its look.
QAccessibleInterface* AccessibleButton::child(int) const { return nullptr; }
int AccessibleButton::childCount() const { return 0; }
int AccessibleButton::indexOfChild(const QAccessibleInterface*) const { return -1; }
QAccessibleInterface* AccessibleButton::childAt(int, int) const { return nullptr; }

QString AccessibleButton::text(QAccessible::Text type) const {
  const QObject* properties = attached();
  switch (type) {
    case QAccessible::Name: {
      // The toolkit names a button by its text once a reader is listening;
      // until then, and for a box it left unnamed, the text is the name.
      const QString name = properties ? properties->property("name").toString() : QString();
      return !name.isEmpty() || !item_ ? name : item_->property("text").toString();
    }
    case QAccessible::Description:
      return properties ? properties->property("description").toString() : QString();
    case QAccessible::Accelerator:
      return item_ ? item_->property(kKeyBindingProperty).toString() : QString();
    default:
      return QString();
  }
}

QAccessible::Role AccessibleButton::role() const {
  // This Qt gives a menu bar's entries the bar's own role, over ours.
  const QQuickItem* shown = item_.data();
  if (shown && shown->inherits("QQuickMenuBarItem")) return QAccessible::MenuItem;
  const QObject* properties = attached();
  bool ok = false;
  const int role = properties ? properties->property("role").toInt(&ok) : 0;
  if (ok && role != QAccessible::NoRole) return static_cast<QAccessible::Role>(role);
  return shown && shown->inherits("QQuickCheckBox") ? QAccessible::CheckBox : QAccessible::Button;
}

QAccessible::State AccessibleButton::state() const {
  QAccessible::State state;
  if (!item_) {
    state.invisible = true;
    return state;
  }
  const QObject* properties = attached();
  // The button's own word on these, whether or not a reader asked yet.
  state.checkable = item_->property("checkable").toBool();
  state.checked = item_->property("checked").toBool();
  state.pressed = item_->property("pressed").toBool();
  state.selectable = Flag(properties, "selectable");
  state.selected = Flag(properties, "selected");
  state.defaultButton = Flag(properties, "defaultButton");
  state.focusable = Flag(properties, "focusable") || item_->activeFocusOnTab();
  state.focused = Flag(properties, "focused") || item_->hasActiveFocus();
  state.disabled = !item_->isEnabled();
  const QQuickWindow* shown_in = item_->window();
  state.invisible = !shown_in || !shown_in->isVisible() || !item_->isVisible() || qFuzzyIsNull(item_->opacity());
  return state;
}

QRect AccessibleButton::rect() const {
  if (!item_ || !item_->window() || !item_->isVisible()) return QRect();
  const QPointF in_scene = item_->mapToScene(QPointF(0, 0));
  const QPoint on_screen = item_->window()->mapToGlobal(in_scene.toPoint());
  return QRect(on_screen, QSize(static_cast<int>(item_->width()), static_cast<int>(item_->height())));
}

void* AccessibleButton::interface_cast(QAccessible::InterfaceType type) {
  if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
  return QAccessibleObject::interface_cast(type);
}

QStringList AccessibleButton::actionNames() const {
  if (!item_ || !item_->isEnabled()) return {};
  QStringList names{state().checkable ? toggleAction() : pressAction()};
  if (item_->activeFocusOnTab()) names << setFocusAction();
  return names;
}

void AccessibleButton::doAction(const QString& action) {
  if (!item_ || !item_->isEnabled()) return;
  if (action == setFocusAction()) {
    item_->forceActiveFocus(Qt::OtherFocusReason);
  } else if (action == pressAction() || action == toggleAction()) {
    // As a click: a toggle flips and says so, then the click's handler runs.
    // (This Qt's buttons have no click() of their own to call.)
    QQuickItem* button = item_.data();
    if (state().checkable) {
      QMetaObject::invokeMethod(button, "toggle");
      QMetaObject::invokeMethod(button, "toggled");
    }
    QMetaObject::invokeMethod(button, "clicked");
  }
}

QStringList AccessibleButton::keyBindingsForAction(const QString& action) const {
  const QString key = text(QAccessible::Accelerator);
  if (key.isEmpty() || action == setFocusAction()) return {};
  return {key};
}

namespace {

QAccessibleInterface* ButtonFactory(const QString&, QObject* object) {
  if (!object || !object->inherits("QQuickAbstractButton") || object->inherits("QQuickTabButton")) return nullptr;
  auto* item = static_cast<QQuickItem*>(object);
  // Told once per control, for as long as it lives.
  QObject::connect(item, &QQuickItem::enabledChanged, item, [item] {
    QAccessible::State changed;
    changed.disabled = true;
    QAccessibleStateChangeEvent event(item, changed);
    QAccessible::updateAccessibility(&event);
  });
  return new AccessibleButton(item);
}

}  // namespace

void InstallAccessibleButtons() {
  QAccessible::removeFactory(ButtonFactory);
  QAccessible::installFactory(ButtonFactory);
}

}  // namespace Quorvelle::App::Themes
