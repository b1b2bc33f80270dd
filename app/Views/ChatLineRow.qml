import QtQuick
import Quorvelle

// One chat line: time (while timestamps are on), sender and the text, which
// wraps within 820 pixels while time and sender stay at the top.
Row {
    id: line
    required property string timeText
    required property string senderText
    required property string text
    property bool showTime: true
    property real availableWidth: 820

    spacing: 6
    topPadding: 1
    bottomPadding: 1

    QvLabel {
        objectName: "LineTime"
        visible: line.showTime
        text: line.timeText
        color: Theme.QvTimestamp
        font.family: Theme.MonoFontFamily
        font.pixelSize: 11
    }
    QvLabel {
        objectName: "LineSender"
        text: line.senderText
        color: Theme.QvAccent
        font.weight: Font.DemiBold
    }
    QvLabel {
        objectName: "LineText"
        text: line.text
        wrapMode: Text.Wrap
        width: Math.min(implicitWidth, 820, Math.max(40, line.availableWidth - x))
    }
}
