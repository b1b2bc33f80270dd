import QtQuick
import Quorvelle

// The keyboard focus mark: a two-pixel accent ring just outside a control,
// its corners following the control's. Put it in the control's background
// and say when it shows; a click never shows it.
Rectangle {
    id: ring
    property bool shown: false
    property real cornerRadius: 0
    objectName: "FocusRing"
    anchors.fill: parent
    anchors.margins: -3
    radius: cornerRadius > 0 ? cornerRadius + 3 : 0
    color: "#00ffffff"
    border.width: 2
    border.color: Theme.QvAccent
    visible: shown
}
