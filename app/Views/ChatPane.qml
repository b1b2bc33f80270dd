pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quorvelle

// The chat pane: the tab strip, the shown tab's lines and the chat box.
QvPanel {
    id: pane
    required property MainViewModel viewModel
    required property MainWindowActions actions
    objectName: "ChatPanel"
    // The strip and the box, the pane's two stops in the window's F6 cycle.
    readonly property alias tabs: chatTabs
    readonly property alias input: chatInput

    function scrollToEnd() {
        // positionViewAtEnd lays out the last lines but stops short of the
        // bottom margin; the rest is a plain move to the true end.
        chatLines.positionViewAtEnd()
        const end = chatLines.originY + chatLines.contentHeight + chatLines.bottomMargin - chatLines.height
        chatLines.contentY = Math.max(chatLines.originY - chatLines.topMargin, end)
    }
    function focusInput() {
        chatInput.forceActiveFocus(Qt.OtherFocusReason)
    }

    // The button of the shown tab (the first without one).
    function shownTabButton(): ChatTabButton {
        const index = Math.max(0, chatTabs.indexOfTab(pane.viewModel.ActiveTab))
        return tabButtons.itemAt(index) as ChatTabButton
    }
    function focusShownTab() {
        const button = shownTabButton()
        if (button)
            button.forceActiveFocus(Qt.ShortcutFocusReason)
    }
    // Shows the next (1) or previous (-1) tab, round the strip. The keyboard
    // stays where it was, unless it was on the strip: then it follows.
    function stepTab(step: int) {
        const count = tabButtons.count
        if (count === 0)
            return
        const onStrip = pane.Window.activeFocusItem instanceof ChatTabButton
        const at = chatTabs.indexOfTab(pane.viewModel.ActiveTab)
        const next = at < 0 ? 0 : (at + step + count) % count
        const tab = (tabButtons.itemAt(next) as ChatTabButton).object
        // Read before the switch: showing the tab clears its unread count.
        const heard = tabHeard(tab, next, count)
        pane.viewModel.ActiveTab = tab
        // On the strip the reader follows the keyboard to the tab; from
        // elsewhere nothing it watches moved, so it is told.
        if (onStrip)
            focusShownTab()
        else
            announcer.say(heard)
    }
    // "Lobby, tab, 2 of 3, 3 unread lines".
    function tabHeard(tab: ChatTab, index: int, count: int): string {
        let heard = tab.Title + ", tab, " + (index + 1) + " of " + count
        if (tab.UnreadCount > 0)
            heard += tab.UnreadCount === 1 ? ", 1 unread line" : ", " + tab.UnreadCount + " unread lines"
        else if (tab.HasUnread)
            heard += ", unread lines"
        return heard
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        QvTabBar {
            id: chatTabs
            objectName: "ChatTabs"
            Layout.fillWidth: true
            // Follows ActiveTab (none selects nothing); a click writes
            // ActiveTab, which brings the index back here.
            currentIndex: {
                tabButtons.count
                return indexOfTab(pane.viewModel.ActiveTab)
            }
            function indexOfTab(tab: ChatTab): int {
                for (let i = 0; i < tabButtons.count; ++i) {
                    const button = tabButtons.itemAt(i) as ChatTabButton
                    if (button && button.object === tab)
                        return i
                }
                return -1
            }

            Repeater {
                id: tabButtons
                model: pane.viewModel.Tabs
                ChatTabButton {
                    activeTab: pane.viewModel.ActiveTab
                    onChosen: (tab) => pane.viewModel.ActiveTab = tab
                    onStepped: (step) => pane.stepTab(step)
                }
            }
        }

        ScrollView {
            id: chatScroll
            objectName: "ChatScroll"
            Layout.fillWidth: true
            Layout.fillHeight: true
            background: Rectangle {
                objectName: "ChatBackground"
                color: Theme.QvChatBackground
                border.width: chatLines.activeFocus ? 2 : 0
                border.color: Theme.QvAccent
            }

            ListView {
                id: chatLines
                objectName: "ChatLines"
                // A line taller than the view scrolls within it instead of
                // drawing over the tabs and the input.
                clip: true
                Accessible.role: Accessible.List
                Accessible.name: "Chat"
                leftMargin: 10
                rightMargin: 10
                topMargin: 4
                bottomMargin: 4
                // The active tab's own lines; none without a tab.
                model: pane.viewModel.ActiveTab ? pane.viewModel.ActiveTab.Lines : null
                // Read line by line from the keyboard: a page at a time, or
                // to either end.
                activeFocusOnTab: true
                Keys.onPressed: (event) => {
                    const control = (event.modifiers & Qt.ControlModifier) !== 0
                    if (event.key === Qt.Key_PageUp)
                        chatLines.scrollBy(-chatLines.height)
                    else if (event.key === Qt.Key_PageDown)
                        chatLines.scrollBy(chatLines.height)
                    else if (control && event.key === Qt.Key_Home) {
                        // Lays out the first lines, then moves to the true
                        // top, margin included.
                        chatLines.positionViewAtBeginning()
                        chatLines.contentY = chatLines.originY - chatLines.topMargin
                    }
                    else if (control && event.key === Qt.Key_End)
                        pane.scrollToEnd()
                    else
                        return
                    event.accepted = true
                }
                function scrollBy(distance: real) {
                    const top = chatLines.originY - chatLines.topMargin
                    const bottom = chatLines.originY + chatLines.contentHeight + chatLines.bottomMargin - chatLines.height
                    chatLines.contentY = Math.max(top, Math.min(Math.max(top, bottom), chatLines.contentY + distance))
                }
                delegate: ChatLineRow {
                    showTime: pane.viewModel.ShowTimestamps
                    availableWidth: chatLines.width - chatLines.leftMargin - chatLines.rightMargin
                }
            }
        }

        // Reads out the lines that arrive in the shown tab.
        ChatAnnouncer {
            id: announcer
            objectName: "ChatAnnouncement"
            lines: chatLines.model as ChatLineListModel
            place: pane.viewModel.ActiveTab ? pane.viewModel.ActiveTab.Title : ""
            Accessible.role: Accessible.Notification
            Accessible.name: text
        }

        // Reads out the lines that arrive in the tabs that are not shown,
        // each with its tab's title: a private message, a channel's line, the
        // server's answers.
        Repeater {
            model: pane.viewModel.Tabs
            ChatAnnouncer {
                required property ChatTab object
                objectName: "BackgroundAnnouncement"
                lines: object && object !== pane.viewModel.ActiveTab ? object.Lines : null
                place: object ? object.Title : ""
                tellsPlace: true
                Accessible.role: Accessible.Notification
                Accessible.name: text
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 8
            spacing: 0

            QvTextField {
                id: chatInput
                objectName: "ChatInput"
                Layout.fillWidth: true
                placeholderText: "Type a message, or /help for commands"
                // Where a sent line goes.
                Accessible.name: pane.viewModel.ActiveTab ? "Message to " + pane.viewModel.ActiveTab.Title : placeholderText
                text: pane.viewModel.Draft
                onTextEdited: pane.viewModel.Draft = text
                Keys.onPressed: (event) => {
                    event.accepted = pane.actions.OnChatKeyDown(event.key, event.modifiers)
                }
            }
            QvAccentButton {
                objectName: "SendButton"
                Layout.leftMargin: 6
                text: "Send"
                onClicked: pane.actions.OnSendChat()
            }
        }
    }
}

