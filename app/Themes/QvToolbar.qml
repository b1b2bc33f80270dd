import QtQuick
import QtQuick.Controls.Basic
import Quorvelle

Pane {
    leftPadding: 6
    rightPadding: 6
    topPadding: 4
    bottomPadding: 4
    background: Rectangle {
        color: Theme.QvToolbarBackground
        border.color: Theme.QvPanelStroke
        border.width: 1
        radius: 14
    }
}
