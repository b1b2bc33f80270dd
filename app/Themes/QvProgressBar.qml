import QtQuick
import QtQuick.Controls.Basic
import Quorvelle

ProgressBar {
    id: control
    implicitHeight: 12

    background: Rectangle {
        implicitWidth: 200
        implicitHeight: control.implicitHeight
        radius: height / 2
        color: Theme.QvPanelBackground
        border.width: 1
        border.color: Theme.QvPanelStroke
    }
    contentItem: Item {
        implicitWidth: 200
        implicitHeight: control.implicitHeight
        Rectangle {
            objectName: "LevelFill"
            width: control.visualPosition * parent.width
            height: parent.height
            radius: height / 2
            color: Theme.QvAccent
        }
    }
}
