pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quorvelle

// The main window's layout. It holds no logic: it shows the view model,
// writes the user's changes back through its properties, and routes every
// action to the window controller.
Window {
    id: root
    required property MainViewModel viewModel
    required property MainWindowActions actions

    title: "Quorvelle"
    width: 1080
    height: 720
    minimumWidth: 720
    minimumHeight: 480
    color: Theme.QvAcrylicTint

    function scrollChatToEnd() {
        // positionViewAtEnd lays out the last lines but stops short of the
        // bottom margin; the rest is a plain move to the true end.
        chatLines.positionViewAtEnd()
        const end = chatLines.originY + chatLines.contentHeight + chatLines.bottomMargin - chatLines.height
        chatLines.contentY = Math.max(chatLines.originY - chatLines.topMargin, end)
    }

    // Stands in for a blurred backdrop, which this platform cannot give:
    // an opaque layer in the theme's tint that never takes pointer input.
    Rectangle {
        objectName: "Acrylic"
        anchors.fill: parent
        color: Theme.QvAcrylicTint
        enabled: false
    }
    Rectangle {
        anchors.fill: parent
        color: Theme.QvWindowBackground
        enabled: false
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        QvMenuBar {
            Layout.fillWidth: true
            Layout.leftMargin: 4
            Layout.topMargin: 2
            Layout.rightMargin: 4

            QvMenu {
                title: "&Connections"
                QvMenuItem { text: "&Connect..."; onTriggered: root.actions.OnConnect() }
                QvMenuItem { text: "&Disconnect"; onTriggered: root.actions.OnDisconnect() }
                QvMenuSeparator {}
                QvMenuItem { text: "E&xit"; onTriggered: root.actions.OnExit() }
            }
            QvMenu {
                id: bookmarksMenu
                objectName: "BookmarksMenu"
                title: "&Bookmarks"
                QvMenuItem { text: "&Add current server..."; onTriggered: root.actions.OnAddBookmark() }
                QvMenuSeparator {}
            }
            QvMenu {
                title: "&Self"
                QvMenuItem { text: "Sign &in with Steam"; onTriggered: root.actions.OnSignIn() }
                QvMenuItem { text: "Sign &out"; onTriggered: root.actions.OnSignOut() }
                QvMenuSeparator {}
                QvMenuItem { text: "Mute &microphone"; onTriggered: root.actions.OnToggleMicrophone() }
                QvMenuItem { text: "Mute &speakers"; onTriggered: root.actions.OnToggleSpeakers() }
                QvMenuItem { text: "Set &away"; onTriggered: root.actions.OnToggleAway() }
            }
            QvMenu {
                title: "&Tools"
                QvMenuItem { text: "&Options..."; onTriggered: root.actions.OnOptions() }
                QvMenuItem { text: "Check for &updates"; onTriggered: root.actions.OnCheckUpdates() }
            }
            QvMenu {
                title: "&Help"
                QvMenuItem { text: "&About Quorvelle"; onTriggered: root.actions.OnAbout() }
            }
        }

        QvToolbar {
            Layout.fillWidth: true
            Layout.leftMargin: 8
            Layout.topMargin: 2
            Layout.rightMargin: 8
            Layout.bottomMargin: 6

            RowLayout {
                anchors.fill: parent
                spacing: 3

                QvToolButton { objectName: "ConnectButton"; text: "Connect"; onClicked: root.actions.OnConnect() }
                QvToolButton {
                    objectName: "DisconnectButton"
                    text: "Disconnect"
                    enabled: root.viewModel.IsConnected
                    onClicked: root.actions.OnDisconnect()
                }
                QvToolbarSeparator {}
                // The toggles write the view model; its setters do the rest.
                // After a click the binding is put back, so the view model
                // stays the source of truth. Checked means muted (or away),
                // and their names say so to those who cannot see the fill.
                QvToolToggle {
                    id: microphoneToggle
                    objectName: "MicrophoneToggle"
                    Accessible.name: "Mute microphone"
                    text: "Microphone"
                    checked: root.viewModel.MicrophoneMuted
                    onToggled: {
                        root.viewModel.MicrophoneMuted = checked
                        checked = Qt.binding(() => root.viewModel.MicrophoneMuted)
                    }
                    QvToolTip {
                        visible: microphoneToggle.hovered
                        text: "Mute or unmute your microphone"
                    }
                }
                QvToolToggle {
                    objectName: "SpeakersToggle"
                    Accessible.name: "Mute speakers"
                    text: "Speakers"
                    checked: root.viewModel.SpeakersMuted
                    onToggled: {
                        root.viewModel.SpeakersMuted = checked
                        checked = Qt.binding(() => root.viewModel.SpeakersMuted)
                    }
                }
                QvToolToggle {
                    objectName: "AwayToggle"
                    Accessible.name: "Away"
                    text: "Away"
                    checked: root.viewModel.Away
                    onToggled: {
                        root.viewModel.Away = checked
                        checked = Qt.binding(() => root.viewModel.Away)
                    }
                }
                QvToolbarSeparator {}
                QvToolButton {
                    objectName: "CreateChannelButton"
                    text: "Create channel"
                    enabled: root.viewModel.CanCreateChannel
                    onClicked: root.actions.OnCreateChannel()
                }
                QvToolButton { objectName: "ThemeButton"; text: "Theme"; onClicked: root.actions.OnToggleTheme() }
                Item { Layout.fillWidth: true }
                // Gives way when the window is narrow: the invitation to
                // sign in then says only "Sign in", whole; a signed-in name
                // is cut short with an ellipsis. The layout sizes in whole
                // pixels: rounding the text's fractional width down would cut
                // it short everywhere.
                TextMetrics {
                    id: signInWhole
                    font: signInButton.font
                    text: root.viewModel.SignInText
                }
                QvAccentButton {
                    id: signInButton
                    objectName: "SignInButton"
                    readonly property real wholeWidth:
                        Math.ceil(signInWhole.advanceWidth) + leftPadding + rightPadding
                    readonly property bool invitation: root.viewModel.SignInText === "Sign in with Steam"
                    text: invitation && width < wholeWidth ? "Sign in" : root.viewModel.SignInText
                    Layout.alignment: Qt.AlignVCenter
                    Layout.fillWidth: true
                    Layout.minimumWidth: 60
                    Layout.preferredWidth: wholeWidth
                    Layout.maximumWidth: wholeWidth
                    onClicked: root.actions.OnSignIn()
                }
            }
        }

        // Upper area over the chat, 3:2 at start; the tree beside the
        // information panel, 3:1. The splitter tracks are 6 pixels and clear.
        // A dragged splitter keeps its share of the space as the window
        // changes size (for this run only: nothing is stored).
        SplitView {
            id: contentSplit
            objectName: "ContentSplit"
            orientation: Qt.Vertical
            property real upperShare: 3 / 5
            onResizingChanged: if (!resizing) upperShare = upperSplit.height / Math.max(1, height - 6)
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            handle: Rectangle {
                implicitHeight: 6
                color: "#00ffffff"
            }

            SplitView {
                id: upperSplit
                objectName: "UpperSplit"
                orientation: Qt.Horizontal
                SplitView.preferredHeight: (contentSplit.height - 6) * contentSplit.upperShare
                property real treeShare: 3 / 4
                onResizingChanged: if (!resizing) treeShare = treePanel.width / Math.max(1, width - 6)
                handle: Rectangle {
                    implicitWidth: 6
                    color: "#00ffffff"
                }

                QvPanel {
                    id: treePanel
                    objectName: "TreePanel"
                    SplitView.preferredWidth: (upperSplit.width - 6) * upperSplit.treeShare

                    TreeView {
                        id: serverTree
                        objectName: "ServerTree"
                        anchors.fill: parent
                        anchors.margins: 6
                        clip: true
                        model: root.viewModel.Tree
                        Accessible.role: Accessible.Tree
                        Accessible.name: "Server tree"
                        // One column as wide as the view (until the view has
                        // a width, the rows' own).
                        columnWidthProvider: () => serverTree.width > 0 ? serverTree.width : -1
                        keyNavigationEnabled: false
                        // A row's delegate is made for it and applies its
                        // node's expansion once; pooled ones would linger
                        // with the node of a row that is gone.
                        reuseItems: false

                        function nodeAt(row: int): TreeNode {
                            return TreeNodes.nodeAt(serverTree.modelIndex(Qt.point(0, row)))
                        }
                        // -1 for a node under a collapsed row or out of the tree.
                        function rowOf(node: TreeNode): int {
                            return serverTree.cellAtIndex(TreeNodes.indexOf(root.viewModel.Tree, node)).y
                        }
                        function selectRow(row: int) {
                            if (row < 0 || row >= serverTree.rows)
                                return
                            root.viewModel.SelectedNode = nodeAt(row)
                            serverTree.positionViewAtRow(row, TableView.Contain)
                        }

                        // Writes the user's expand and collapse into the node.
                        onExpanded: (row) => { const node = nodeAt(row); if (node) node.IsExpanded = true }
                        onCollapsed: (row) => { const node = nodeAt(row); if (node) node.IsExpanded = false }

                        // One stop of the Tab order; the arrows walk the rows.
                        activeFocusOnTab: true
                        // The row the keyboard is on is outlined once the
                        // keyboard is used here, not after a click.
                        property bool showsKeyboardFocus: false
                        property bool focusByPointer: false
                        function focusFromPointer() {
                            focusByPointer = true
                            forceActiveFocus(Qt.MouseFocusReason)
                            focusByPointer = false
                            showsKeyboardFocus = false
                        }
                        onActiveFocusChanged: if (activeFocus && !focusByPointer) showsKeyboardFocus = true
                        // The selected row's delegate, when the view has made it.
                        function selectedRowItem(): Item {
                            const row = rowOf(root.viewModel.SelectedNode)
                            return row >= 0 ? serverTree.itemAtCell(Qt.point(0, row)) : null
                        }
                        // The context menu of the selected row, opened at the
                        // row (at the tree's corner when no row is selected).
                        function openMenuAtSelection() {
                            const item = selectedRowItem()
                            const at = item ? item.mapToItem(root.contentItem, 24, item.height)
                                            : serverTree.mapToItem(root.contentItem, 0, 0)
                            treeMenu.node = root.viewModel.SelectedNode
                            treeMenu.openedByKeyboard = true
                            treeMenu.popup(root.contentItem, at)
                            treeMenu.currentIndex = 0
                        }

                        // Up and Down walk the rows, Left and Right collapse
                        // and expand, Enter does what a double-click does, and
                        // the Menu key or Shift+F10 opens the row's menu.
                        Keys.onPressed: (event) => {
                            const row = rowOf(root.viewModel.SelectedNode)
                            const shiftF10 = event.key === Qt.Key_F10 && event.modifiers === Qt.ShiftModifier
                            if (event.key === Qt.Key_Up)
                                selectRow(Math.max(0, row - 1))
                            else if (event.key === Qt.Key_Down)
                                selectRow(row + 1)
                            else if (event.key === Qt.Key_Left && row >= 0)
                                serverTree.collapse(row)
                            else if (event.key === Qt.Key_Right && row >= 0)
                                serverTree.expand(row)
                            else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
                                root.actions.OnTreeDoubleTapped(root.viewModel.SelectedNode)
                            else if (event.key === Qt.Key_Menu || shiftF10)
                                serverTree.openMenuAtSelection()
                            else {
                                event.accepted = false
                                return
                            }
                            event.accepted = true
                            serverTree.showsKeyboardFocus = true
                        }

                        delegate: ServerTreeRow {
                            viewModel: root.viewModel
                            focusShown: serverTree.showsKeyboardFocus
                            onPressed: (node) => {
                                serverTree.focusFromPointer()
                                root.viewModel.SelectedNode = node
                            }
                            onDoubleTapped: (node) => root.actions.OnTreeDoubleTapped(node)
                        }

                        // The menu belongs to the whole tree: a right-click on
                        // a row selects it first, one beside the rows keeps
                        // the selection, and the menu acts on the selection.
                        TapHandler {
                            objectName: "TreeMenuOpener"
                            acceptedButtons: Qt.RightButton
                            onTapped: (point) => {
                                serverTree.focusFromPointer()
                                const inContent = serverTree.mapToItem(serverTree.contentItem, point.position)
                                const row = serverTree.contentItem.childAt(inContent.x, inContent.y)
                                if (row && row.node)
                                    root.viewModel.SelectedNode = row.node
                                treeMenu.node = root.viewModel.SelectedNode
                                treeMenu.openedByKeyboard = false
                                treeMenu.popup(root.contentItem, serverTree.mapToItem(root.contentItem, point.position))
                            }
                        }

                        QvMenu {
                            id: treeMenu
                            objectName: "TreeContextMenu"
                            // The node selected when the menu opened.
                            property TreeNode node: null
                            // The keyboard goes back to the tree unless an
                            // item sent it elsewhere (a private chat's box).
                            property bool openedByKeyboard: false
                            onClosed: {
                                if (root.activeFocusItem !== null && root.activeFocusItem !== root.contentItem)
                                    return
                                if (openedByKeyboard)
                                    serverTree.forceActiveFocus(Qt.PopupFocusReason)
                                else
                                    serverTree.focusFromPointer()
                            }
                            QvMenuItem { text: "Join channel"; accessKeyText: false; onTriggered: root.actions.OnJoinChannel(treeMenu.node) }
                            QvMenuItem { text: "Open private chat"; accessKeyText: false; onTriggered: root.actions.OnOpenPrivateChat(treeMenu.node) }
                            QvMenuItem { text: "Mute this person for me"; accessKeyText: false; onTriggered: root.actions.OnMuteClient(treeMenu.node) }
                            QvMenuSeparator {}
                            QvMenuItem {
                                text: "Kick"
                                accessKeyText: false
                                enabled: root.viewModel.IsAdmin
                                onTriggered: root.actions.OnKick(treeMenu.node)
                            }
                            QvMenuItem {
                                text: "Ban..."
                                accessKeyText: false
                                enabled: root.viewModel.IsAdmin
                                onTriggered: root.actions.OnBan(treeMenu.node)
                            }
                            QvMenuSeparator {}
                            QvMenuItem {
                                text: "Create channel..."
                                accessKeyText: false
                                enabled: root.viewModel.CanCreateChannel
                                onTriggered: root.actions.OnCreateChannel()
                            }
                            QvMenuItem { text: "Rename channel..."; accessKeyText: false; onTriggered: root.actions.OnRenameChannel(treeMenu.node) }
                            QvMenuItem { text: "Delete channel"; accessKeyText: false; onTriggered: root.actions.OnDeleteChannel(treeMenu.node) }
                        }
                    }
                }

                QvPanel {
                    id: infoPanel
                    objectName: "InfoPanel"
                    SplitView.fillWidth: true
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
                                text: root.viewModel.InfoTitle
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
                                model: root.viewModel.InfoLines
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
            }

            QvPanel {
                objectName: "ChatPanel"
                SplitView.fillHeight: true

                ColumnLayout {
                    anchors.fill: parent
                    spacing: 0

                    QvTabBar {
                        id: chatTabs
                        objectName: "ChatTabs"
                        Layout.fillWidth: true
                        // Follows ActiveTab (none selects nothing); a click
                        // writes ActiveTab, which brings the index back here.
                        currentIndex: {
                            tabButtons.count
                            return indexOfTab(root.viewModel.ActiveTab)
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
                            model: root.viewModel.Tabs
                            ChatTabButton {
                                activeTab: root.viewModel.ActiveTab
                                onChosen: (tab) => root.viewModel.ActiveTab = tab
                                onStepped: (step) => root.stepTab(step)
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
                            // A line taller than the view scrolls within it
                            // instead of drawing over the tabs and the input.
                            clip: true
                            Accessible.role: Accessible.List
                            Accessible.name: "Chat"
                            leftMargin: 10
                            rightMargin: 10
                            topMargin: 4
                            bottomMargin: 4
                            // The active tab's own lines; none without a tab.
                            model: root.viewModel.ActiveTab ? root.viewModel.ActiveTab.Lines : null
                            // Read line by line from the keyboard: a page at a
                            // time, or to either end.
                            activeFocusOnTab: true
                            Keys.onPressed: (event) => {
                                const control = (event.modifiers & Qt.ControlModifier) !== 0
                                if (event.key === Qt.Key_PageUp)
                                    chatLines.scrollBy(-chatLines.height)
                                else if (event.key === Qt.Key_PageDown)
                                    chatLines.scrollBy(chatLines.height)
                                else if (control && event.key === Qt.Key_Home) {
                                    // Lays out the first lines, then moves to
                                    // the true top, margin included.
                                    chatLines.positionViewAtBeginning()
                                    chatLines.contentY = chatLines.originY - chatLines.topMargin
                                }
                                else if (control && event.key === Qt.Key_End)
                                    root.scrollChatToEnd()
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
                                showTime: root.viewModel.ShowTimestamps
                                availableWidth: chatLines.width - chatLines.leftMargin - chatLines.rightMargin
                            }
                        }
                    }

                    // Reads out the lines that arrive in the shown tab.
                    ChatAnnouncer {
                        objectName: "ChatAnnouncement"
                        lines: chatLines.model as ChatLineListModel
                        Accessible.role: Accessible.Notification
                        Accessible.name: text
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
                            text: root.viewModel.Draft
                            onTextEdited: root.viewModel.Draft = text
                            Keys.onPressed: (event) => {
                                event.accepted = root.actions.OnChatKeyDown(event.key, event.modifiers)
                            }
                        }
                        QvAccentButton {
                            objectName: "SendButton"
                            Layout.leftMargin: 6
                            text: "Send"
                            onClicked: root.actions.OnSendChat()
                        }
                    }
                }
            }
        }

        QvStatusBar {
            Layout.fillWidth: true
            Layout.leftMargin: 8
            Layout.topMargin: 4
            Layout.rightMargin: 8
            Layout.bottomMargin: 8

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
                    text: root.viewModel.StatusText
                    elide: Text.ElideRight
                }
                LevelMeter {
                    objectName: "LevelMeter"
                    Layout.leftMargin: 10
                    Layout.rightMargin: 10
                    Layout.alignment: Qt.AlignVCenter
                    value: root.viewModel.InputLevelPercent
                }
                QvMutedLabel {
                    objectName: "ConnectionText"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    Accessible.ignored: text.length === 0
                    Layout.leftMargin: 6
                    Layout.rightMargin: 6
                    Layout.alignment: Qt.AlignVCenter
                    text: root.viewModel.ConnectionText
                }
                QvMutedLabel {
                    objectName: "PingText"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    Layout.alignment: Qt.AlignVCenter
                    text: "ping " + root.viewModel.Ping + " ms"
                }
                QvMutedLabel {
                    objectName: "SteamName"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    Accessible.ignored: text.length === 0
                    Layout.leftMargin: 10
                    Layout.alignment: Qt.AlignVCenter
                    text: root.viewModel.SteamName
                }
            }
        }
    }

    // F6 and Shift+F6 move between the panes: the tree, the information, the
    // chat tabs and the chat box; from outside them F6 starts at the tree.
    function cyclePanes(step: int) {
        const panes = [serverTree, infoPanel, chatTabs, chatInput]
        let at = -1
        for (let item = root.activeFocusItem; item !== null && at < 0; item = item.parent)
            at = panes.indexOf(item)
        const next = at < 0 ? (step > 0 ? 0 : panes.length - 1) : (at + step + panes.length) % panes.length
        if (panes[next] === chatTabs)
            focusShownTab()
        else
            panes[next].forceActiveFocus(Qt.ShortcutFocusReason)
    }
    Shortcut {
        sequence: "F6"
        onActivated: root.cyclePanes(1)
    }
    Shortcut {
        sequence: "Shift+F6"
        onActivated: root.cyclePanes(-1)
    }

    // The button of the shown tab (the first without one).
    function shownTabButton(): ChatTabButton {
        const index = Math.max(0, chatTabs.indexOfTab(root.viewModel.ActiveTab))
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
        const onStrip = root.activeFocusItem instanceof ChatTabButton
        const at = chatTabs.indexOfTab(root.viewModel.ActiveTab)
        const next = at < 0 ? 0 : (at + step + count) % count
        root.viewModel.ActiveTab = (tabButtons.itemAt(next) as ChatTabButton).object
        if (onStrip)
            focusShownTab()
    }
    Shortcut {
        sequences: ["Ctrl+Tab", "Ctrl+PgDown"]
        onActivated: root.stepTab(1)
    }
    Shortcut {
        sequences: ["Ctrl+Shift+Tab", "Ctrl+Backtab", "Ctrl+PgUp"]
        onActivated: root.stepTab(-1)
    }

    // Where the keyboard goes when what had it is gone, after a dialog.
    readonly property Item defaultFocusItem: chatInput
    function focusChatInput() {
        chatInput.forceActiveFocus(Qt.OtherFocusReason)
    }

    // The bookmarks menu: our "Add current server..." and a separator, then
    // one item per label the controller gives, labels shown as written.
    function rebuildBookmarks() {
        while (bookmarksMenu.count > 2)
            bookmarksMenu.removeItem(bookmarksMenu.itemAt(2))
        const labels = root.bookmarkLabels
        for (let i = 0; i < labels.length; ++i)
            bookmarksMenu.addItem(bookmarkItem.createObject(root.contentItem, { text: labels[i], bookmarkIndex: i }))
    }
    Component {
        id: bookmarkItem
        QvMenuItem {
            property int bookmarkIndex: -1
            objectName: "BookmarkItem"
            accessKeyText: false
            onTriggered: root.actions.OnOpenBookmark(bookmarkIndex)
        }
    }
    // Followed through a property of our own: QML gives no handler name to a
    // signal that starts with a capital letter.
    readonly property var bookmarkLabels: root.actions.BookmarkLabels
    onBookmarkLabelsChanged: rebuildBookmarks()
    Component.onCompleted: rebuildBookmarks()
}
