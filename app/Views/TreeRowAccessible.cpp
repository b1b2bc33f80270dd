/*
 * Answers a screen reader's questions about a tree row from the row item itself, read afresh at
 * each call, so no copy is kept here to go stale. Installation registers a factory that wraps rows
 * in this interface and an observer of accessibility being switched; TreeRowsAreRead reports what
 * that observer and Qt know.
 */
#include "app/Views/TreeRowAccessible.h"

#include <QQuickWindow>

#include "app/Views/AccessibleTreeRow.h"

namespace Quorvelle::App::Views {

namespace {

QAccessibleInterface* MakeForRow(const QString& className, QObject* object) {
  // Qt asks again with each base class's name up the chain, so a QML type derived from the row is
  // matched too; null leaves the object to other factories.
  if (className != QLatin1String(AccessibleTreeRow::staticMetaObject.className())) return nullptr;
  auto* row = qobject_cast<AccessibleTreeRow*>(object);
  return row ? new TreeRowAccessible(row) : nullptr;
}

// Follows accessibility being switched on and off, as Qt Quick's own items do.
class ReadingObserver : public QAccessible::ActivationObserver {
 public:
  void accessibilityActiveChanged(bool active) override { active_ = active; }
  // Qt's own flag is asked too, for accessibility switched on before the observer was installed.
  bool active() const { return active_ || QAccessible::isActive(); }

 private:
  bool active_ = false;
};

ReadingObserver& Reading() {
  // Static, because Qt keeps only the pointer it is given.
  static ReadingObserver observer;
  return observer;
}

}  // namespace

TreeRowAccessible::TreeRowAccessible(AccessibleTreeRow* row) : QAccessibleObject(row) {}

AccessibleTreeRow* TreeRowAccessible::row() const { return static_cast<AccessibleTreeRow*>(object()); }

QAccessibleInterface* TreeRowAccessible::parent() const {
  // The nearest item that has an interface (the tree), as Qt Quick's own
  // items find theirs; items without one answer none.
  for (QQuickItem* item = row()->parentItem(); item != nullptr; item = item->parentItem()) {
    if (QAccessibleInterface* found = QAccessible::queryAccessibleInterface(item)) return found;
  }
  // No ancestor answered, so the row hangs directly on its window; null while it is in none.
  return row()->window() ? QAccessible::queryAccessibleInterface(row()->window()) : nullptr;
}

QAccessibleInterface* TreeRowAccessible::child(int) const { return nullptr; }

int TreeRowAccessible::childCount() const { return 0; }

int TreeRowAccessible::indexOfChild(const QAccessibleInterface*) const { return -1; }

QAccessibleInterface* TreeRowAccessible::childAt(int, int) const { return nullptr; }

QWindow* TreeRowAccessible::window() const { return row()->window(); }

QString TreeRowAccessible::text(QAccessible::Text t) const {
  return t == QAccessible::Name ? row()->rowName() : QString();
}

QAccessible::Role TreeRowAccessible::role() const { return QAccessible::TreeItem; }

QAccessible::State TreeRowAccessible::state() const {
  const AccessibleTreeRow* item = row();
  QAccessible::State state;
  state.focusable = true;
  state.focused = item->rowFocused();
  state.selectable = true;
  state.selected = item->rowSelected();
  // A row that cannot expand reports neither expanded nor collapsed.
  if (item->rowExpandable()) {
    state.expandable = true;
    state.expanded = item->rowExpanded();
    state.collapsed = !item->rowExpanded();
  }
  if (!item->isVisible() || item->window() == nullptr || !item->window()->isVisible()) state.invisible = true;
  return state;
}

QRect TreeRowAccessible::rect() const {
  const AccessibleTreeRow* item = row();
  if (item->window() == nullptr) return {};
  // Screen coordinates: a row at scene (10, 40) sized 200 by 24, in a window whose content starts
  // at (100, 300), gives (110, 340) with the same size.
  const QRectF inScene = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
  return QRect(item->window()->mapToGlobal(inScene.topLeft().toPoint()), inScene.size().toSize());
}

void InstallTreeRowAccessible() {
  static const bool installed = [] {
    QAccessible::installFactory(&MakeForRow);
    QAccessible::installActivationObserver(&Reading());
    return true;
  }();
  static_cast<void>(installed);
}

bool TreeRowsAreRead() { return Reading().active(); }

}  // namespace Quorvelle::App::Views
