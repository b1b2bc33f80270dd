import QtQuick
import QtQuick.Controls.Basic
import Quorvelle

// A toolbar pill that stays pressed in: the selection fill with an accent
// outline while checked, one pixel of outline in both states.
Button {
    id: control
    checkable: true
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
        color: control.checked ? Theme.QvSelection : control.hovered ? Theme.QvHover : "#00ffffff"
        border.width: 1
        border.color: control.checked ? Theme.QvAccent : "#00ffffff"
        QvFocusRing {
            shown: control.visualFocus
            cornerRadius: parent.radius
        }
    }
}
