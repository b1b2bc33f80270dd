import QtQuick
import Quorvelle

// The frame of one row of a tree: rounded, the selection fill while selected,
// and while the keyboard is on the row an outline in the text colour, which
// stands out from the panel and from the selection fill in both themes.
Rectangle {
    property bool selected: false
    property bool hovered: false
    property bool focused: false
    implicitHeight: 22
    radius: 8
    color: selected ? Theme.QvSelection : hovered ? Theme.QvHover : "#00ffffff"
    border.width: focused ? 2 : 0
    border.color: Theme.QvText
}
