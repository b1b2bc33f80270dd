import QtQuick
import QtQuick.Controls.Basic
import Quorvelle

CheckBox {
    id: control
    spacing: 8
    hoverEnabled: true
    font.family: Theme.FontFamily
    font.pixelSize: Theme.FontSize

    indicator: Rectangle {
        x: control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        implicitWidth: 16
        implicitHeight: 16
        radius: 4
        color: control.checked ? Theme.QvAccent : control.hovered ? Theme.QvHover : Theme.QvPanelBackground
        border.width: 1
        border.color: control.checked ? Theme.QvAccent : Theme.ControlEdge
        Rectangle {
            anchors.centerIn: parent
            width: 8
            height: 8
            radius: 2
            color: "#ffffffff"
            visible: control.checked
        }
    }
    background: Item {
        QvFocusRing {
            shown: control.visualFocus
            cornerRadius: 4
        }
    }
    contentItem: QvLabel {
        text: control.text
        font: control.font
        opacity: control.enabled ? 1 : 0.4
        leftPadding: control.indicator.width + control.spacing
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.Wrap
    }
}
