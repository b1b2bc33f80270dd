import QtQuick
import QtQuick.Controls.Basic
import Quorvelle

DialogShell {
    id: dialog
    required property string message
    width: 460
    height: 240
    accessibleRole: Accessible.AlertMessage
    description: dialog.message

    ScrollView {
        id: scroll
        objectName: "MessageScroll"
        anchors.fill: parent
        contentWidth: availableWidth

        Item {
            implicitWidth: scroll.availableWidth
            implicitHeight: column.implicitHeight + 28

            Column {
                id: column
                x: 14
                y: 14
                width: parent.width - 28
                spacing: 10

                QvLabel {
                    objectName: "MessageText"
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: dialog.message
                }
                QvDialogButton {
                    id: closeButton
                    objectName: "CloseButton"
                    anchors.right: parent.right
                    text: "Close"
                    onClicked: dialog.close()
                }
            }
        }
    }
    Shortcut {
        sequences: ["Return", "Enter", "Escape"]
        onActivated: dialog.close()
    }
    // The keyboard starts on the one button, shown as focused.
    onActiveChanged: if (active) closeButton.forceActiveFocus(Qt.TabFocusReason)
}
