/*
 * Puts Qt's repaint delay into the environment, where a variable already present, even empty,
 * stands.
 */
#include "app/Startup/RepaintWait.h"

#include <QtGlobal>

namespace Quorvelle::App::Startup {

void PaintWithoutWaiting() {
  if (!qEnvironmentVariableIsSet("QT_QPA_UPDATE_IDLE_TIME")) qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");
}

}  // namespace Quorvelle::App::Startup
