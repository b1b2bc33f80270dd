#pragma once
// A cancellation the caller of a long operation triggers (a time limit, the
// user starting over). The operation listens for Cancelled; an operation
// started after Cancel sees IsCancelled and ends at once.

#include <QObject>

namespace Quorvelle::App::Services {

class Cancellation : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  bool IsCancelled() const { return cancelled_; }

  // The first call emits Cancelled; later calls do nothing.
  void Cancel() {
    if (cancelled_) return;
    cancelled_ = true;
    emit Cancelled();
  }

 signals:
  void Cancelled();

 private:
  bool cancelled_ = false;
};

}  // namespace Quorvelle::App::Services
