#pragma once
// When the windowing system cannot be reached, Qt ends the program from
// inside the application object's constructor with a fatal message and an
// abort (status 134) whose advice ("Reinstalling the application may fix this
// problem") misleads. While an instance lives, such a fatal message instead
// ends the program with status 1 and one line of its own: that the display
// cannot be opened when that is the cause, otherwise "cannot start: " and
// what the platform said. The platform's warnings (qt.qpa.*) are held back
// meanwhile, to go into that line, and passed on as usual once the instance
// ends without a failure.

#include <QtGlobal>

namespace Quorvelle::App::Startup {

class RendererProbe;

class ExitWhenNoDisplay {
 public:
  // probe: stopped and reaped before the exit; may be null.
  explicit ExitWhenNoDisplay(RendererProbe* probe);
  ~ExitWhenNoDisplay();
  ExitWhenNoDisplay(const ExitWhenNoDisplay&) = delete;
  ExitWhenNoDisplay& operator=(const ExitWhenNoDisplay&) = delete;

 private:
  QtMessageHandler previous_;
};

}  // namespace Quorvelle::App::Startup
