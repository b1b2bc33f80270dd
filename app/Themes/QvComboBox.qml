pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Quorvelle

// Choices may come from outside (device names, bookmark labels), so every
// text is plain. While nothing is picked it shows the placeholder, which the
// stock ComboBox of this Qt cannot do by itself.
ComboBox {
    id: control
    property string placeholderText
    implicitHeight: 28
    leftPadding: 10
    rightPadding: 28
    hoverEnabled: true
    font.family: Theme.FontFamily
    font.pixelSize: Theme.FontSize
    // The stock list popup paints with these.
    palette.window: Theme.QvAcrylicTint
    palette.dark: Theme.QvBorder
    displayText: currentIndex < 0 ? placeholderText : currentText

    contentItem: QvLabel {
        objectName: "DisplayText"
        text: control.displayText
        color: control.currentIndex < 0 ? Theme.QvTextMuted : Theme.QvText
        font: control.font
        opacity: control.enabled ? 1 : 0.4
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    indicator: QvMutedLabel {
        x: control.width - width - 10
        y: (control.height - height) / 2
        text: "\u25BE"
    }
    background: Rectangle {
        implicitWidth: 160
        implicitHeight: 28
        radius: 12
        color: control.hovered ? Qt.tint(Theme.QvPanelBackground, Theme.QvHover) : Theme.QvPanelBackground
        border.width: 1
        border.color: control.visualFocus ? Theme.QvAccent : Theme.ControlEdge
        QvFocusRing {
            shown: control.visualFocus
            cornerRadius: parent.radius
        }
    }
    delegate: ItemDelegate {
        id: choice
        required property int index
        width: control.width
        hoverEnabled: true
        highlighted: control.highlightedIndex === index
        // The keyboard stays with the drop-down while its list is open; the
        // reader is told the entry it is on, by the entry's text.
        Accessible.name: control.textAt(choice.index)
        Accessible.focused: highlighted && control.popup.visible
        onHighlightedChanged: if (highlighted) AccessibleEvents.focusMoved(choice)
        // The entries are made as the list opens: the reader goes to the
        // picked one.
        Component.onCompleted: if (highlighted) AccessibleEvents.focusMoved(choice)
        contentItem: QvLabel {
            text: control.textAt(choice.index)
            font: control.font
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            radius: 4
            color: choice.highlighted ? Theme.QvHover : "#00ffffff"
        }
    }
}
