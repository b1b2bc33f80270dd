import QtQuick
import QtQuick.Controls.Basic

TabBar {
    id: bar
    leftPadding: 4
    rightPadding: 4
    topPadding: 2
    bottomPadding: 2
    spacing: 2
    background: Item {}
    // The strip's list places only the tabs near its view; a tab added out
    // of sight stays where it was made, at the start, drawn over the first
    // tab. The tabs exist anyway, so placing every one of them costs only
    // their positions.
    Component.onCompleted: (bar.contentItem as ListView).cacheBuffer = 1 << 20
}
