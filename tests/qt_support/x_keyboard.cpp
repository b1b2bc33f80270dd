/*
 * Turns a keysym into a key code and injects it through XTEST, over one display connection held
 * for the object's life.
 */
#include "tests/qt_support/x_keyboard.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace qv::test {

struct XKeyboard::Connection {
  Display* display = nullptr;
};

XKeyboard::XKeyboard() : connection_(std::make_unique<Connection>()) { connection_->display = XOpenDisplay(nullptr); }

XKeyboard::~XKeyboard() {
  if (connection_->display != nullptr) XCloseDisplay(connection_->display);
}

bool XKeyboard::Ready() const {
  int event_base = 0;
  int error_base = 0;
  int major = 0;
  int minor = 0;
  return connection_->display != nullptr &&
         XTestQueryExtension(connection_->display, &event_base, &error_base, &major, &minor) != 0;
}

// Needs Ready() to have returned true, since the display is used as it is.
bool XKeyboard::Send(uint32_t keysym, bool press) {
  Display* display = connection_->display;
  const KeyCode code = XKeysymToKeycode(display, keysym);
  if (code == 0) return false;
  XTestFakeKeyEvent(display, code, press ? True : False, CurrentTime);
  // Xlib buffers requests: this flushes the event and waits until the server has processed it.
  XSync(display, False);
  return true;
}

}  // namespace qv::test
