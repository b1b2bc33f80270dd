import QtQuick
import Quorvelle

DialogShell {
    id: dialog
    required property string prompt
    required property string initialText
    required property bool masked
    // Set only by "OK", to the text as entered (possibly empty).
    property bool answered: false
    property string answer
    width: 430
    height: 175

    Column {
        anchors.fill: parent
        anchors.margins: 14
        spacing: 8

        QvLabel {
            objectName: "PromptText"
            width: parent.width
            wrapMode: Text.Wrap
            text: dialog.prompt
        }
        QvTextField {
            id: box
            objectName: "InputBox"
            Accessible.name: dialog.prompt
            width: parent.width
            text: dialog.initialText
            echoMode: dialog.masked ? TextInput.Password : TextInput.Normal
            focus: true
        }
        DialogButtonRow {
            anchors.right: parent.right
            acceptText: "OK"
            onAccepted: {
                dialog.answer = box.text
                dialog.answered = true
                dialog.close()
            }
            onCancelled: dialog.close()
        }
    }
    onActiveChanged: if (active) box.forceActiveFocus()
}
