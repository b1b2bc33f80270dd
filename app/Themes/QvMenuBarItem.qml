import QtQuick
import QtQuick.Controls.Basic
import Quorvelle

// A top-level menu header; its "&" marks the access key and is not shown.
MenuBarItem {
    id: control
    leftPadding: 10
    rightPadding: 10
    topPadding: 5
    bottomPadding: 5
    hoverEnabled: true
    font.family: Theme.FontFamily
    font.pixelSize: Theme.FontSize

    contentItem: QvLabel {
        text: AccessKeys.strip(control.text)
        font: control.font
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        implicitHeight: 26
        radius: 10
        color: control.highlighted || control.hovered ? Theme.QvHover : "#00ffffff"
    }
}
