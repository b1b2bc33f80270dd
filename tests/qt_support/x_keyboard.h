#pragma once
// Key presses sent to the X server through its XTEST extension, one key code
// at a time as a keyboard sends them. Kept apart from Qt code: the X headers
// define macros (KeyPress, None, Bool) that clash with Qt's names.

#include <cstdint>
#include <memory>

namespace qv::test {

class XKeyboard {
 public:
  // Connects to the X server of $DISPLAY.
  XKeyboard();
  ~XKeyboard();
  XKeyboard(const XKeyboard&) = delete;
  XKeyboard& operator=(const XKeyboard&) = delete;

  // Connected, and the server has XTEST.
  bool Ready() const;
  // Presses, or lets go, the one key that gives this keysym and no modifier
  // with it; false when the keyboard map has no such key.
  bool Press(uint32_t keysym) { return Send(keysym, true); }
  bool Release(uint32_t keysym) { return Send(keysym, false); }

 private:
  bool Send(uint32_t keysym, bool press);

  struct Connection;
  std::unique_ptr<Connection> connection_;
};

}  // namespace qv::test
