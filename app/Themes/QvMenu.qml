import QtQuick
import QtQuick.Controls.Basic
import Quorvelle

Menu {
    id: control
    topPadding: 4
    bottomPadding: 4
    delegate: QvMenuItem {}
    background: Rectangle {
        implicitWidth: 220
        color: Theme.QvAcrylicTint
        border.color: Theme.QvBorder
        border.width: 1
        radius: 8
    }
}
