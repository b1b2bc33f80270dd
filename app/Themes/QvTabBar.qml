import QtQuick
import QtQuick.Controls.Basic

TabBar {
    leftPadding: 4
    rightPadding: 4
    topPadding: 2
    bottomPadding: 2
    spacing: 2
    background: Item {}
}
