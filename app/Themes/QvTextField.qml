import QtQuick
import QtQuick.Controls.Basic
import Quorvelle

TextField {
    id: control
    leftPadding: 10
    rightPadding: 10
    topPadding: 5
    bottomPadding: 5
    color: Theme.QvText
    placeholderTextColor: Theme.QvTextMuted
    selectionColor: Theme.QvSelection
    selectedTextColor: Theme.QvText
    passwordCharacter: "*"
    font.family: Theme.FontFamily
    font.pixelSize: Theme.FontSize
    // A box without a label of its own is named by what it asks for; one
    // beside a label is named by that label where it is used.
    Accessible.name: control.placeholderText
    // The stock placeholder reads markup; ours is plain like every text.
    Component.onCompleted: {
        for (let i = 0; i < control.children.length; ++i) {
            const child = control.children[i]
            if ("textFormat" in child)
                child["textFormat"] = Text.PlainText
        }
    }
    background: Rectangle {
        implicitWidth: 160
        implicitHeight: 28
        radius: 12
        color: Theme.QvPanelBackground
        border.width: 1
        border.color: control.activeFocus ? Theme.QvAccent : Theme.ControlEdge
    }
}
