import QtQuick
import Quorvelle

// The window the three dialogs share: its size is given, not taken from the
// content, and the user may resize it. The Dialogs service makes it a modal
// dialog of its owner and centres it there.
Window {
    id: shell
    default property alias content: frame.data
    // How a screen reader presents the window: a dialog named by its title,
    // and, for a message or a question, its text as the description, so it
    // is read out as the window opens.
    property int accessibleRole: Accessible.Dialog
    property string description
    color: Theme.QvAcrylicTint

    Item {
        id: frame
        objectName: "DialogFrame"
        Accessible.role: shell.accessibleRole
        Accessible.name: shell.title
        Accessible.description: shell.description
        anchors.fill: parent
        // Something in the window must hold the focus for its shortcuts
        // (Enter, Escape) to see the keys.
        focus: true
    }
}
