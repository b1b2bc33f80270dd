#pragma once
// Building our windows from their layout files, and showing one as a modal
// dialog of another: placed in the centre of its owner, input to the owner
// blocked while it is open, and a callback once it has closed (after the
// close has finished unwinding), so no caller waits in a nested event loop.

#include <QVariantMap>
#include <functional>

#include "app/Views/OwnedWindow.h"

class QObject;
class QQmlEngine;
class QWindow;

namespace Quorvelle::App::Views {

// A window built from a file of the embedded views folder with its initial
// properties, not yet shown; null (with a warning naming the file and the
// errors) when the file does not make a window.
OwnedWindow BuildWindow(QQmlEngine& engine, const char* file, const QVariantMap& properties);

// Shows the window over the owner (none: the primary screen). `closed` runs
// once, on the interface thread, after the window was hidden by any means;
// the window is left alive for the callback to read and release. Before it
// runs, the keyboard goes back to the owner's control that had it when the
// window opened (when that is gone and nothing else has it, to the item the
// owner's "defaultFocusItem" property names).
void ShowModal(QQuickWindow& window, QWindow* owner, std::function<void(QQuickWindow&)> closed);

// Builds the window and shows it over the owner. `closed` runs once after it
// has closed, or from the event loop when it could not be built (then the
// result is null); not at all once `context` is gone.
OwnedWindow BuildAndShowModal(QQmlEngine& engine, const char* file, const QVariantMap& properties, QWindow* owner,
                              QObject& context, std::function<void()> closed);

}  // namespace Quorvelle::App::Views
