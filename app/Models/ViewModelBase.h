#pragma once
// The change-notification base of every view model and model object. A
// property change raises the property's own NOTIFY signal (what QML binds
// to) and the generic PropertyChanged(name), in the order the setters raise
// them, so tests and adapters can follow the exact sequence.
//
// Classes derived from it (and from its subclasses) name their base fully
// qualified: QML's type registrar reads a base class's name as written and
// cannot resolve a partly qualified one, which would cut the type off from
// QObject for qmllint.

#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <cmath>
#include <type_traits>

namespace Quorvelle::App::ViewModels {

class ViewModelBase : public QObject {
  Q_OBJECT

 public:
  ~ViewModelBase() override = default;

 signals:
  void PropertyChanged(const QString& name);

 protected:
  ViewModelBase() = default;

  // Raises the NOTIFY signal of the property with this exact name, then
  // PropertyChanged(name). A name that is not a property with a NOTIFY
  // signal raises nothing and is reported as a critical error.
  void OnPropertyChanged(const char* name);

  // Stores the value and notifies when it differs from the stored one; the
  // result tells callers whether to notify dependent properties. Floats are
  // equal when they compare equal or are both NaN; shared references compare
  // by identity; texts by content.
  template <typename T>
  bool SetField(T& field, const T& value, const char* name) {
    if (Equal(field, value)) return false;
    field = value;
    OnPropertyChanged(name);
    return true;
  }

 private:
  template <typename T>
  static bool Equal(const T& a, const T& b) {
    if constexpr (std::is_floating_point_v<T>) {
      return a == b || (std::isnan(a) && std::isnan(b));
    } else {
      return a == b;
    }
  }
};

}  // namespace Quorvelle::App::ViewModels
