import QtQuick
import Quorvelle

// One chat line: time (while timestamps are on), sender and the text, which
// wraps within 820 pixels while time and sender stay at the top. A sender
// name longer than 240 pixels is cut short, so the text keeps its room.
Row {
    id: line
    required property string timeText
    required property string senderText
    required property string text
    property bool showTime: true
    property real availableWidth: 820

    spacing: 6

    // Read as shown: the time (while it is shown), the sender, the text.
    Accessible.role: Accessible.ListItem
    Accessible.name: {
        const shown = [line.showTime ? lineTime.text : "", lineSender.text, lineText.text]
        return shown.filter(part => part.length > 0).join(" ")
    }
    topPadding: 1
    bottomPadding: 1

    QvLabel {
        id: lineTime
        objectName: "LineTime"
        visible: line.showTime
        text: line.timeText
        color: Theme.QvTimestamp
        font.family: Theme.MonoFontFamily
        font.pixelSize: 11
    }
    QvLabel {
        id: lineSender
        objectName: "LineSender"
        text: line.senderText
        color: Theme.QvAccent
        font.weight: Font.DemiBold
        width: Math.min(implicitWidth, 240)
        elide: Text.ElideRight
    }
    // The width never follows the text's own width: a wrapping text's
    // implicit width changes as its width is set, a binding loop.
    QvLabel {
        id: lineText
        objectName: "LineText"
        text: line.text
        wrapMode: Text.Wrap
        width: Math.min(820, Math.max(40, line.availableWidth - x))
    }
}
