import QtQuick
import QtQuick.Controls.Basic
import Quorvelle

MenuSeparator {
    topPadding: 3
    bottomPadding: 3
    contentItem: Rectangle {
        implicitWidth: 200
        implicitHeight: 1
        color: Theme.QvBorderSubtle
    }
}
