#pragma once
// How long Qt waits after a window asks to be repainted before it paints.
// Qt's default of 5 ms is most of the time a typed key takes to show in the
// chat box; without it the key shows in about 2 ms, and the processor time at
// rest and under a chat flood stays as it was.

namespace Quorvelle::App::Startup {

// Sets QT_QPA_UPDATE_IDLE_TIME to 0 unless the user set it. Call before the
// application object.
void PaintWithoutWaiting();

}  // namespace Quorvelle::App::Startup
