pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quorvelle

// The information pane: what the view model says about the selected node.
QvPanel {
    id: pane
    required property MainViewModel viewModel
    objectName: "InfoPanel"
    Accessible.name: "Information"
    // Reached with F6; the keys scroll what it shows.
    function scrollBy(delta: real) {
        const view = infoScroll.contentItem as Flickable
        const bottom = Math.max(0, view.contentHeight - view.height)
        view.contentY = Math.min(bottom, Math.max(0, view.contentY + delta))
    }
    Keys.onUpPressed: scrollBy(-20)
    Keys.onDownPressed: scrollBy(20)
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_PageUp || event.key === Qt.Key_PageDown) {
            scrollBy((event.key === Qt.Key_PageUp ? -1 : 1) * infoScroll.height * 0.9)
            event.accepted = true
        }
    }

    ScrollView {
        id: infoScroll
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            x: 12
            y: 12
            width: infoScroll.availableWidth - 24
            spacing: 3

            QvLabel {
                objectName: "InfoTitle"
                Layout.fillWidth: true
                text: pane.viewModel.InfoTitle
                font.weight: Font.DemiBold
                Accessible.role: Accessible.Heading
                Accessible.name: text
                wrapMode: Text.Wrap
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.topMargin: 4
                Layout.bottomMargin: 4
                implicitHeight: 1
                color: Theme.QvBorderSubtle
            }
            Repeater {
                model: pane.viewModel.InfoLines
                QvMutedLabel {
                    required property string modelData
                    objectName: "InfoLine"
                    Layout.fillWidth: true
                    topPadding: 1
                    bottomPadding: 1
                    text: modelData
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }
    }
}

