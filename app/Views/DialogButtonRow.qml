import QtQuick
import Quorvelle

// The accepting button (Enter presses it) and the cancelling one (Escape
// presses it), right-aligned under a dialog's content.
Row {
    id: row
    property string acceptText
    property string cancelText: "Cancel"
    signal accepted
    signal cancelled

    spacing: 6
    topPadding: 10

    function focusAccept() {
        acceptButton.forceActiveFocus(Qt.TabFocusReason)
    }

    QvDialogButton {
        id: acceptButton
        objectName: "AcceptButton"
        text: row.acceptText
        onClicked: row.accepted()
    }
    QvDialogButton {
        objectName: "CancelButton"
        text: row.cancelText
        onClicked: row.cancelled()
    }
    Shortcut {
        sequences: ["Return", "Enter"]
        onActivated: row.accepted()
    }
    Shortcut {
        sequence: "Escape"
        onActivated: row.cancelled()
    }
}
