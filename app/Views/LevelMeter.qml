import QtQuick
import Quorvelle

// The input level, 0 to 100, as a bar in a rounded track.
Rectangle {
    id: meter
    property real value: 0
    implicitWidth: 120
    implicitHeight: 8
    radius: 4
    color: Theme.QvBorderSubtle

    Rectangle {
        objectName: "LevelBar"
        width: meter.width * Math.max(0, Math.min(100, meter.value)) / 100
        height: meter.height
        radius: 4
        color: Theme.QvTalking
    }
}
