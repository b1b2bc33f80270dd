pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Quorvelle

// A drop-down list of plain texts (entries may come from outside: bookmark
// labels, device names). While nothing is picked it shows the placeholder,
// which the Basic ComboBox of this Qt cannot do by itself.
ComboBox {
    id: control
    property string placeholderText
    hoverEnabled: true
    implicitHeight: 28
    font.family: Theme.FontFamily
    font.pixelSize: Theme.FontSize
    displayText: currentIndex < 0 ? placeholderText : currentText

    contentItem: QvLabel {
        objectName: "DisplayText"
        leftPadding: 10
        rightPadding: control.indicator.width + control.spacing
        text: control.displayText
        font: control.font
        color: control.currentIndex < 0 ? Theme.QvTextMuted : Theme.QvText
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    indicator: QvLabel {
        x: control.width - width - 10
        y: (control.height - height) / 2
        text: "\u25BE"
        color: Theme.QvTextMuted
    }
    background: Rectangle {
        implicitWidth: 160
        implicitHeight: 28
        radius: 12
        color: control.hovered ? Theme.QvHover : Theme.QvPanelBackground
        border.width: 1
        border.color: control.visualFocus ? Theme.QvAccent : Theme.QvPanelStroke
    }
    delegate: ItemDelegate {
        id: entry
        required property int index
        required property var modelData
        width: control.width
        highlighted: control.highlightedIndex === index
        hoverEnabled: true
        contentItem: QvLabel {
            text: String(entry.modelData)
            font: control.font
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            color: entry.highlighted ? Theme.QvSelection : "#00ffffff"
            radius: 8
        }
    }
    popup.padding: 4
    popup.background: Rectangle {
        radius: 12
        color: Theme.QvAcrylicTint
        border.width: 1
        border.color: Theme.QvPanelStroke
    }
}
