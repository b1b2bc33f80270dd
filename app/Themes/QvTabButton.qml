import QtQuick
import QtQuick.Controls.Basic
import Quorvelle

// A tab header. Its text comes from outside (channel and user names), so it
// is shown through `label`, never `text`: no markup and no access key.
TabButton {
    id: control
    property string label
    width: implicitWidth
    leftPadding: 12
    rightPadding: 12
    topPadding: 4
    bottomPadding: 4
    hoverEnabled: true
    font.family: Theme.FontFamily
    font.pixelSize: 12
    // The stock name is `text`, which ours leaves empty.
    Accessible.name: control.label

    contentItem: QvLabel {
        text: control.label
        font: control.font
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    // Reached by the keyboard: outlined in the text colour, which stands out
    // from the strip and from the selection fill in both themes.
    background: Rectangle {
        implicitHeight: 26
        radius: height / 2
        color: control.checked ? Theme.QvSelection : control.hovered ? Theme.QvHover : "#00ffffff"
        border.width: control.visualFocus ? 2 : 0
        border.color: Theme.QvText
    }
}
