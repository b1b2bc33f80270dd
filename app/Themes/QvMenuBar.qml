import QtQuick
import QtQuick.Controls.Basic
import Quorvelle

MenuBar {
    id: control
    leftPadding: 4
    rightPadding: 4
    topPadding: 2
    bottomPadding: 2
    delegate: QvMenuBarItem {}
    background: Item {}

    // Set while menus opened from the keyboard are up: each menu the bar then
    // opens, Left and Right included, starts on its first item.
    property bool keyboardDriven: false
    // What had the keyboard before Alt opened a menu; it gets it back when
    // the menus close.
    property Item keyboardReturn: null

    function anyMenuOpen(): bool {
        for (let i = 0; i < control.count; ++i) {
            const menu = control.menuAt(i)
            if (menu && menu.visible)
                return true
        }
        return false
    }
    // Called after a menu closes, once the bar may have opened its neighbour.
    function settleKeyboard() {
        if (!control.keyboardDriven || control.anyMenuOpen())
            return
        control.keyboardDriven = false
        const back = control.keyboardReturn
        control.keyboardReturn = null
        if (back)
            back.forceActiveFocus(Qt.PopupFocusReason)
    }
}
