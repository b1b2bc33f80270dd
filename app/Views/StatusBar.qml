pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Quorvelle

// The status bar: the status text, the input level, the connection, the ping
// and the signed-in name.
QvStatusBar {
    id: bar
    required property MainViewModel viewModel

    RowLayout {
        anchors.fill: parent
        spacing: 0

        QvLabel {
            objectName: "StatusText"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            Accessible.ignored: text.length === 0
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            text: bar.viewModel.StatusText
            elide: Text.ElideRight
        }
        LevelMeter {
            objectName: "LevelMeter"
            Layout.leftMargin: 10
            Layout.rightMargin: 10
            Layout.alignment: Qt.AlignVCenter
            value: bar.viewModel.InputLevelPercent
        }
        QvMutedLabel {
            objectName: "ConnectionText"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            Accessible.ignored: text.length === 0
            Layout.leftMargin: 6
            Layout.rightMargin: 6
            Layout.alignment: Qt.AlignVCenter
            text: bar.viewModel.ConnectionText
        }
        QvMutedLabel {
            objectName: "PingText"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            Accessible.ignored: text.length === 0
            Layout.alignment: Qt.AlignVCenter
            text: bar.viewModel.PingText
        }
        QvMutedLabel {
            objectName: "SteamName"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            Accessible.ignored: text.length === 0
            Layout.leftMargin: 10
            Layout.alignment: Qt.AlignVCenter
            text: bar.viewModel.SteamName
        }
    }
}

