import QtQuick
import Quorvelle

// The window the three dialogs share: its size is given, not taken from the
// content, and the user may resize it. The Dialogs service makes it a modal
// dialog of its owner and centres it there.
Window {
    id: shell
    default property alias content: frame.data
    color: Theme.QvAcrylicTint

    Item {
        id: frame
        anchors.fill: parent
        // Something in the window must hold the focus for its shortcuts
        // (Enter, Escape) to see the keys.
        focus: true
    }
}
