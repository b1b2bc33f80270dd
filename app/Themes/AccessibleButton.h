#pragma once
// What a screen reader is told about our buttons, toggles, check boxes and
// menu entries. The toolkit's own account of a Qt Quick item leaves out two
// things these need: whether the control is disabled (a greyed button reads
// as usable) and the key that picks it (a menu's access key). This account
// gives the toolkit's role, name, description and states as the item's
// Accessible properties hold them, adds those two, and tells the reader when
// the control is enabled or disabled.

#include <QAccessibleActionInterface>
#include <QAccessibleObject>
#include <QPointer>

class QQuickItem;

namespace Quorvelle::App::Themes {

class AccessibleButton : public QAccessibleObject, public QAccessibleActionInterface {
 public:
  explicit AccessibleButton(QQuickItem* item);

  bool isValid() const override;
  QWindow* window() const override;
  QAccessibleInterface* parent() const override;
  QAccessibleInterface* child(int index) const override;
  int childCount() const override;
  int indexOfChild(const QAccessibleInterface* child) const override;
  QAccessibleInterface* childAt(int x, int y) const override;
  QString text(QAccessible::Text type) const override;
  QAccessible::Role role() const override;
  QAccessible::State state() const override;
  QRect rect() const override;
  void* interface_cast(QAccessible::InterfaceType type) override;

  QStringList actionNames() const override;
  void doAction(const QString& action) override;
  QStringList keyBindingsForAction(const QString& action) const override;

 private:
  QQuickItem* item() const;
  // The item's Accessible attached properties, made by the toolkit once a
  // reader is listening; null before.
  QObject* attached() const;

  QPointer<QQuickItem> item_;
};

// Puts our account in front of the toolkit's for every button-like control
// of our windows (not the chat tabs, whose account is the tab strip's).
// Call once, before the first window is built.
void InstallAccessibleButtons();

}  // namespace Quorvelle::App::Themes
