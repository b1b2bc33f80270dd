#pragma once
// When the windowing system cannot be reached, Qt ends the program from
// inside the application object's constructor with a fatal message and an
// abort (status 134) that tells the user nothing useful. While an instance
// lives, such a fatal message instead says that the display cannot be opened
// and ends the program with status 1.

#include <QtGlobal>

namespace Quorvelle::App::Startup {

class ExitWhenNoDisplay {
 public:
  ExitWhenNoDisplay();
  ~ExitWhenNoDisplay();
  ExitWhenNoDisplay(const ExitWhenNoDisplay&) = delete;
  ExitWhenNoDisplay& operator=(const ExitWhenNoDisplay&) = delete;

 private:
  QtMessageHandler previous_;
};

}  // namespace Quorvelle::App::Startup
