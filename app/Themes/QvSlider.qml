import QtQuick
import QtQuick.Controls.Basic
import Quorvelle

Slider {
    id: control
    hoverEnabled: true
    Accessible.role: Accessible.Slider
    // A screen reader reads the range under these names; the stock slider
    // calls them from and to, so it would hear 0 to 0.
    readonly property real minimumValue: from
    readonly property real maximumValue: to

    background: Rectangle {
        x: control.leftPadding
        y: control.topPadding + control.availableHeight / 2 - height / 2
        implicitWidth: 200
        implicitHeight: 4
        width: control.availableWidth
        height: implicitHeight
        radius: 2
        color: Theme.QvBorder
        Rectangle {
            width: control.visualPosition * parent.width
            height: parent.height
            radius: 2
            color: Theme.QvAccent
        }
    }
    handle: Rectangle {
        x: control.leftPadding + control.visualPosition * (control.availableWidth - width)
        y: control.topPadding + control.availableHeight / 2 - height / 2
        implicitWidth: 16
        implicitHeight: 16
        radius: 8
        color: control.pressed ? Theme.QvAccent : Theme.QvPanelBackground
        border.width: 1
        border.color: control.visualFocus || control.hovered ? Theme.QvAccent : Theme.QvBorder
        QvFocusRing {
            shown: control.visualFocus
            cornerRadius: parent.radius
        }
    }
}
