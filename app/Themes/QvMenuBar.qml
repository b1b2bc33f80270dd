import QtQuick
import QtQuick.Controls.Basic
import Quorvelle

MenuBar {
    leftPadding: 4
    rightPadding: 4
    topPadding: 2
    bottomPadding: 2
    delegate: QvMenuBarItem {}
    background: Item {}
}
