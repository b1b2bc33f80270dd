#pragma once
// Records the names of every property notification an object raises, in
// order, so a test can compare the exact sequence.

#include <QStringList>

#include "app/Models/ViewModelBase.h"

namespace Quorvelle::App::Testing {

class NotificationRecorder {
 public:
  explicit NotificationRecorder(ViewModels::ViewModelBase& object) {
    QObject::connect(&object, &ViewModels::ViewModelBase::PropertyChanged, &context_,
                     [this](const QString& name) { names_ << name; });
  }

  // The names since the last call.
  QStringList Take() {
    QStringList taken;
    taken.swap(names_);
    return taken;
  }

 private:
  QObject context_;
  QStringList names_;
};

}  // namespace Quorvelle::App::Testing
