import QtQuick
import QtQuick.Controls.Basic
import Quorvelle

// An item of a menu. Our own headers mark their access key with "&"; a header
// that came from outside (a bookmark's label) sets accessKeyText false and
// shows every "&" as itself.
MenuItem {
    id: control
    property bool accessKeyText: true
    hoverEnabled: true
    leftPadding: 12
    rightPadding: 12
    topPadding: 5
    bottomPadding: 5
    font.family: Theme.FontFamily
    font.pixelSize: Theme.FontSize
    Accessible.name: control.accessKeyText ? AccessKeys.strip(control.text) : control.text
    // Read out as the entry's shortcut: the marked letter picks it while the
    // menu is open.
    readonly property string keyBinding: control.accessKeyText ? AccessKeys.key(control.text).toUpperCase() : ""

    indicator: null
    arrow: null
    contentItem: QvLabel {
        text: control.accessKeyText ? AccessKeys.strip(control.text) : control.text
        font: control.font
        opacity: control.enabled ? 1 : 0.4
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    // While the menu is open its items' marked letters pick them, as in
    // every desktop menu (the toolkit only answers Alt with the letter).
    Shortcut {
        sequence: control.accessKeyText ? AccessKeys.key(control.text) : ""
        enabled: control.enabled && control.menu !== null && control.menu.opened
        onActivated: control.triggered()
    }
    background: Rectangle {
        implicitWidth: 200
        implicitHeight: 26
        x: 4
        width: control.width - 8
        radius: 4
        color: control.highlighted ? Theme.QvHover : "#00ffffff"
    }
}
