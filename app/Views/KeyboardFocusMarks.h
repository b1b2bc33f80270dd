#pragma once
// Whether the control the program gives the keyboard to draws its focus
// ring. Qt Quick's controls draw it only when a Tab or a shortcut moved the
// keyboard; when the program moves it (a menu or dialog closed, a window
// opened) they would draw none, even with the keyboard in use. So while the
// last input was a key, focus given for any other reason is given as a
// shortcut gives it; after a click or touch it is left as it came.

#include <QObject>

namespace Quorvelle::App::Views {

class KeyboardFocusMarks : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool lastInputWasKey_ = false;
};

// Watches the application's input from now on; once per process, however
// often it is called.
void InstallKeyboardFocusMarks();

}  // namespace Quorvelle::App::Views
