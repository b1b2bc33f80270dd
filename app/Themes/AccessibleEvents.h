#pragma once
// What our controls tell a screen reader that this Qt's controls do not say
// themselves: what changed in a text box as the user types or the text is
// set (the characters removed and inserted where they changed; a masked box
// tells its shown stars, never the text), and which entry of an open
// drop-down list the keyboard is on while the keyboard stays with the
// drop-down.

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>

class QQuickItem;

namespace Quorvelle::App::Themes {

class AccessibleEvents : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;

  // The one run of characters that differs between the two texts: where it
  // starts, what it was and what it is now.
  struct Change {
    qsizetype position = 0;
    QString removed;
    QString inserted;
  };
  static Change Between(const QString& before, const QString& after);

  // Tells the reader how the box's text went from `before` to `after`.
  Q_INVOKABLE static void textChanged(QQuickItem* box, const QString& before, const QString& after);
  // Tells the reader the item now stands for the keyboard focus.
  Q_INVOKABLE static void focusMoved(QQuickItem* item);
};

}  // namespace Quorvelle::App::Themes
