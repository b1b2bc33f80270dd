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
    // Read as the entry of a menu bar it is (the stock role is the bar's
    // own), named as shown.
    Accessible.role: Accessible.MenuItem
    Accessible.name: AccessKeys.strip(control.text)
    // Read out as the entry's shortcut: Alt with the marked letter opens it.
    readonly property string keyBinding: AccessKeys.key(control.text).length > 0 ? "Alt+" + AccessKeys.key(control.text).toUpperCase() : ""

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
