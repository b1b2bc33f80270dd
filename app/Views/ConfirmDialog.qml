import QtQuick
import Quorvelle

DialogShell {
    id: dialog
    required property string message
    // Set only by "Yes": closing any other way leaves it false.
    property bool confirmed: false
    width: 420
    height: 190
    description: dialog.message

    Column {
        anchors.fill: parent
        anchors.margins: 14
        spacing: 10

        QvLabel {
            objectName: "MessageText"
            width: parent.width
            wrapMode: Text.Wrap
            text: dialog.message
        }
        DialogButtonRow {
            id: buttons
            anchors.right: parent.right
            acceptText: "Yes"
            cancelText: "No"
            onAccepted: {
                dialog.confirmed = true
                dialog.close()
            }
            onCancelled: dialog.close()
        }
    }
    // The keyboard starts on "Yes", the button Enter presses, shown as
    // focused.
    onActiveChanged: if (active) buttons.focusAccept()
}
