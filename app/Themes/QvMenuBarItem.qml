import QtQuick
import QtQuick.Controls.Basic
import Quorvelle

// A top-level menu header; its "&" marks the access key and is not shown.
MenuBarItem {
    id: control
    // The header as written, with its "&" mark. The button's own text goes
    // without it: the toolkit's mnemonic would open the menu with the
    // keyboard left behind, and clash with the Alt shortcut below.
    readonly property string menuTitle: control.menu ? control.menu.title : ""
    readonly property string accessKey: AccessKeys.key(control.menuTitle)
    // The QvMenuBar; untyped, as the bar names this type for its delegate.
    readonly property var bar: control.menuBar
    text: AccessKeys.strip(control.menuTitle)
    leftPadding: 10
    rightPadding: 10
    topPadding: 5
    bottomPadding: 5
    hoverEnabled: true
    font.family: Theme.FontFamily
    font.pixelSize: Theme.FontSize
    // Read as the entry of a menu bar it is (the stock role is the bar's
    // own), named as shown.
    Accessible.role: Accessible.MenuItem
    Accessible.name: control.text
    // Read out as the entry's shortcut: Alt with the marked letter opens it.
    readonly property string keyBinding: control.accessKey.length > 0 ? "Alt+" + control.accessKey.toUpperCase() : ""

    // Alt with the letter opens the menu with the keyboard on its first item,
    // as a desktop menu bar does.
    Shortcut {
        sequence: control.accessKey.length > 0 ? "Alt+" + control.accessKey : ""
        enabled: control.enabled && control.bar !== null && control.menu !== null
        onActivated: {
            const bar = control.bar
            if (!bar.keyboardDriven)
                bar.keyboardReturn = control.Window.activeFocusItem
            bar.keyboardDriven = true
            if (control.menu.visible)
                control.focusFirstItem()
            else
                control.triggered()
        }
    }
    function focusFirstItem() {
        const menu = control.menu
        for (let i = 0; i < menu.count; ++i) {
            const item = menu.itemAt(i)
            if (item instanceof MenuItem && item.enabled) {
                menu.currentIndex = i
                return
            }
        }
    }
    Connections {
        target: control.menu
        function onOpened() {
            if (control.bar && control.bar.keyboardDriven)
                control.focusFirstItem()
        }
        function onClosed() {
            if (control.bar)
                Qt.callLater(control.bar.settleKeyboard)
        }
    }

    contentItem: QvLabel {
        text: control.text
        font: control.font
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        implicitHeight: 26
        radius: 10
        color: control.highlighted || control.hovered ? Theme.QvHover : "#00ffffff"
    }
}
