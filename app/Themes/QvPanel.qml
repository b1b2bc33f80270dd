import QtQuick
import QtQuick.Controls.Basic
import Quorvelle

// A rounded panel. A panel that itself takes the keyboard (not a control
// inside it) is outlined in the text colour while it has it.
Pane {
    id: control
    readonly property bool holdsKeyboard: control.activeFocus && control.Window.activeFocusItem === control
    padding: 0
    clip: true
    background: Rectangle {
        color: Theme.QvPanelBackground
        border.color: control.holdsKeyboard ? Theme.QvText : Theme.QvPanelStroke
        border.width: control.holdsKeyboard ? 2 : 1
        radius: 16
    }
}
