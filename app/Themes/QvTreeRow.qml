import QtQuick
import Quorvelle

// The frame of one row of a tree: rounded, the selection fill while selected.
Rectangle {
    property bool selected: false
    property bool hovered: false
    implicitHeight: 22
    radius: 8
    color: selected ? Theme.QvSelection : hovered ? Theme.QvHover : "#00ffffff"
}
