import QtQuick
import QtQuick.Controls.Basic
import Quorvelle

// The buttons of dialogs and of the connect and options windows.
Button {
    id: control
    leftPadding: 14
    rightPadding: 14
    topPadding: 6
    bottomPadding: 6
    hoverEnabled: true
    implicitWidth: Math.max(84, implicitContentWidth + leftPadding + rightPadding)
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
        implicitHeight: 28
        radius: height / 2
        color: control.down ? Theme.QvSelection : control.hovered ? Theme.QvHover : Theme.QvPanelBackground
        border.width: 1
        border.color: control.visualFocus ? Theme.QvAccent : Theme.ControlEdge
        QvFocusRing {
            shown: control.visualFocus
            cornerRadius: parent.radius
        }
    }
}
