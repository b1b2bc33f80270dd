import QtQuick
import QtQuick.Controls.Basic
import Quorvelle

ToolTip {
    id: control
    delay: 600
    contentItem: QvLabel {
        text: control.text
        wrapMode: Text.Wrap
    }
    background: Rectangle {
        color: Theme.QvAcrylicTint
        border.color: Theme.QvBorder
        border.width: 1
        radius: 6
    }
}
