#pragma once
// Ownership of a window built from our layout files, and its one way out.
//
// A window's items are not all destroyed while the window is whole: items
// whose object parent is not their visual parent (popups, menus, the
// delegates of drop-down lists and views) go after the window's own parts,
// each one changing its visibility on the way. With a screen reader
// listening, the accessibility bridge answers every such change by walking
// from the item to its parent and that parent's children, half-destroyed
// objects whose interfaces it then keeps; the next change touches freed
// memory and the process crashes. So the window is first hidden (the reader
// hears it go, while everything is whole) and then destroyed with the
// bridge told nothing.

#include <QQuickWindow>
#include <memory>

namespace Quorvelle::App::Views {

struct WindowDisposal {
  void operator()(QQuickWindow* window) const;
};

using OwnedWindow = std::unique_ptr<QQuickWindow, WindowDisposal>;

}  // namespace Quorvelle::App::Views
