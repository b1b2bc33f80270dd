import QtQuick
import QtQuick.Controls.Basic
import Quorvelle

// The call to action: white semi-bold text on the accent gradient.
Button {
    id: control
    leftPadding: 14
    rightPadding: 14
    topPadding: 6
    bottomPadding: 6
    hoverEnabled: true
    font.family: Theme.FontFamily
    font.pixelSize: Theme.FontSize
    font.weight: Font.DemiBold

    contentItem: QvLabel {
        text: control.text
        font: control.font
        color: "#ffffffff"
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: QvAccentGradientFill {
        implicitHeight: 28
        radius: 999
        opacity: !control.enabled ? 0.5 : control.down ? 0.8 : control.hovered ? 0.9 : 1
        QvFocusRing {
            shown: control.visualFocus
            cornerRadius: parent.height / 2
        }
    }
}
