import QtQuick
import QtQuick.Layouts
import Quorvelle

// A thin upright rule between groups of toolbar buttons; as tall as the row.
Rectangle {
    implicitWidth: 1
    color: Theme.QvBorderSubtle
    Layout.fillHeight: true
    Layout.leftMargin: 6
    Layout.rightMargin: 6
    Layout.topMargin: 3
    Layout.bottomMargin: 3
}
