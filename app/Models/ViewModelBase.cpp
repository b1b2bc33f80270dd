#include "app/Models/ViewModelBase.h"

#include <QMetaProperty>

namespace Quorvelle::App::ViewModels {

void ViewModelBase::OnPropertyChanged(const char* name) {
  const QMetaObject* meta = metaObject();
  const int index = meta->indexOfProperty(name);
  if (index >= 0) {
    const QMetaProperty property = meta->property(index);
    if (property.hasNotifySignal()) property.notifySignal().invoke(this, Qt::DirectConnection);
  }
  emit PropertyChanged(QString::fromLatin1(name));
}

}  // namespace Quorvelle::App::ViewModels
