import QtQuick
import QtQuick.Controls.Basic
import Quorvelle

Pane {
    padding: 0
    clip: true
    background: Rectangle {
        color: Theme.QvPanelBackground
        border.color: Theme.QvPanelStroke
        border.width: 1
        radius: 16
    }
}
