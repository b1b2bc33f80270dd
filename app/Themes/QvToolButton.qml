import QtQuick
import QtQuick.Controls.Basic
import Quorvelle

// A flat pill on the toolbar: no fill until the pointer is over it.
Button {
    id: control
    leftPadding: 11
    rightPadding: 11
    topPadding: 5
    bottomPadding: 5
    hoverEnabled: true
    font.family: Theme.FontFamily
    font.pixelSize: Theme.FontSize

    contentItem: QvLabel {
        text: control.text
        font: control.font
        opacity: control.enabled ? 1 : 0.4
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        implicitHeight: 26
        radius: height / 2
        color: control.hovered ? Theme.QvHover : "#00ffffff"
        border.width: 1
        border.color: control.hovered ? Theme.QvPanelStroke : "#00ffffff"
        QvFocusRing {
            shown: control.visualFocus
            cornerRadius: parent.radius
        }
    }
}
