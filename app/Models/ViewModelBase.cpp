#include "app/Models/ViewModelBase.h"

#include <QMetaProperty>

namespace Quorvelle::App::ViewModels {

void ViewModelBase::OnPropertyChanged(const char* name) {
  const QMetaObject* meta = metaObject();
  const int index = meta->indexOfProperty(name);
  // The name is looked up as the program runs, so a misspelt one would drop
  // the notice and leave what binds to the property showing an old value.
  // It is reported as a critical error, which the test programs make fatal.
  if (index < 0 || !meta->property(index).hasNotifySignal()) {
    qCritical("%s has no property \"%s\" with a change signal to raise", meta->className(), name);
    return;
  }
  meta->property(index).notifySignal().invoke(this, Qt::DirectConnection);
  emit PropertyChanged(QString::fromLatin1(name));
}

}  // namespace Quorvelle::App::ViewModels
