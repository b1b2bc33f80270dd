pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Quorvelle

// Choices may come from outside (device names, bookmark labels), so every
// text is plain. While nothing is picked it shows the placeholder, which the
// stock ComboBox of this Qt cannot do by itself.
//
// A reader hears the drop-down by its name, so the name carries the caption
// and the shown choice; a new choice changes the name, which the reader is
// told. The open list is a list of entries, the chosen one selected, and
// when it closes the reader goes back to the drop-down.
ComboBox {
    id: control
    property string placeholderText
    // What the drop-down is for, as its caption says.
    property string label
    Accessible.name: label.length > 0 ? label + ", " + displayText : displayText
    implicitHeight: 28
    leftPadding: 10
    rightPadding: 28
    hoverEnabled: true
    font.family: Theme.FontFamily
    font.pixelSize: Theme.FontSize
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
        Accessible.role: Accessible.ListItem
        Accessible.name: control.textAt(choice.index)
        Accessible.focused: highlighted && control.popup.visible
        Accessible.selectable: true
        Accessible.selected: control.currentIndex === choice.index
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
    popup: Popup {
        y: control.height
        width: control.width
        height: Math.min(contentItem.implicitHeight, control.Window.height - topMargin - bottomMargin)
        topMargin: 6
        bottomMargin: 6
        // The list fills the popup: its height is the list's own.
        padding: 0
        // Closed by a choice, Escape or a click elsewhere: the keyboard is on
        // the drop-down again, and the reader must not stay on a hidden entry.
        onClosed: AccessibleEvents.focusMoved(control)

        contentItem: ListView {
            objectName: "Choices"
            clip: true
            implicitHeight: contentHeight
            model: control.delegateModel
            currentIndex: control.highlightedIndex
            highlightMoveDuration: 0
            Accessible.role: Accessible.List
            Accessible.name: control.label
            ScrollIndicator.vertical: ScrollIndicator {}
        }
        background: Rectangle {
            color: Theme.QvAcrylicTint
            border.width: 1
            border.color: Theme.QvBorder
        }
    }
}
