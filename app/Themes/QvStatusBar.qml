import QtQuick
import QtQuick.Controls.Basic
import Quorvelle

Pane {
    Accessible.name: "Status"
    leftPadding: 10
    rightPadding: 10
    topPadding: 4
    bottomPadding: 4
    background: Rectangle {
        color: Theme.QvChromeBackground
        border.color: Theme.QvPanelStroke
        border.width: 1
        radius: 12
    }
}
