#pragma once
// Menu headers mark their access key with "&" ("&&" is a literal "&"); the
// label shows the header without the marks.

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
};

}  // namespace Quorvelle::App::Themes
