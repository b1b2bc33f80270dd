/*
 * Deletes a window between two swaps of the process-wide accessibility update handler, so other
 * windows' events raised during the deletion are dropped too.
 */
#include "app/Views/OwnedWindow.h"

#include <QAccessible>

namespace Quorvelle::App::Views {

void WindowDisposal::operator()(QQuickWindow* window) const {
  if (window == nullptr) return;
  window->hide();
  const QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler([](QAccessibleEvent*) {});
  delete window;
  QAccessible::installUpdateHandler(previous);
}

}  // namespace Quorvelle::App::Views
