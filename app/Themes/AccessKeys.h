#pragma once
// Menu headers mark their access key with "&" ("&&" is a literal "&"); the
// label shows the header without the marks, and while its menu is open the
// marked letter picks the item.

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>

namespace Quorvelle::App::Themes {

class AccessKeys : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;

  Q_INVOKABLE static QString strip(const QString& header);
  // The marked letter, or the empty text when the header marks none.
  Q_INVOKABLE static QString key(const QString& header);
};

}  // namespace Quorvelle::App::Themes
