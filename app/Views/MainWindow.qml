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
        chatPane.scrollToEnd()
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

                QvToolButton {
                    id: connectButton
                    objectName: "ConnectButton"
                    text: "Connect"
                    onClicked: root.actions.OnConnect()
                }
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
                onResizingChanged: if (!resizing) treeShare = treePane.width / Math.max(1, width - 6)
                handle: Rectangle {
                    implicitWidth: 6
                    color: "#00ffffff"
                }

                ServerTreePane {
                    id: treePane
                    viewModel: root.viewModel
                    actions: root.actions
                    SplitView.preferredWidth: (upperSplit.width - 6) * upperSplit.treeShare
                }

                InfoPane {
                    id: infoPane
                    viewModel: root.viewModel
                    SplitView.fillWidth: true
                }
            }

            ChatPane {
                id: chatPane
                viewModel: root.viewModel
                actions: root.actions
                SplitView.fillHeight: true
            }
        }

        StatusBar {
            viewModel: root.viewModel
            Layout.fillWidth: true
            Layout.leftMargin: 8
            Layout.topMargin: 4
            Layout.rightMargin: 8
            Layout.bottomMargin: 8
        }
    }

    // F6 and Shift+F6 move between the panes: the tree, the information, the
    // chat tabs and the chat box; from outside them F6 starts at the tree.
    function cyclePanes(step: int) {
        const panes = [treePane.tree, infoPane, chatPane.tabs, chatPane.input]
        let at = -1
        for (let item = root.activeFocusItem; item !== null && at < 0; item = item.parent)
            at = panes.indexOf(item)
        const next = at < 0 ? (step > 0 ? 0 : panes.length - 1) : (at + step + panes.length) % panes.length
        if (panes[next] === chatPane.tabs)
            chatPane.focusShownTab()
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

    Shortcut {
        sequences: ["Ctrl+Tab", "Ctrl+PgDown"]
        onActivated: chatPane.stepTab(1)
    }
    Shortcut {
        // X gives Ctrl+Shift+Tab as Backtab with Shift held, and offers it
        // as Ctrl+Backtab too: a sequence for each would make the key
        // ambiguous, and an ambiguous key does nothing.
        sequences: ["Ctrl+Shift+Tab", "Ctrl+Shift+Backtab", "Ctrl+PgUp"]
        onActivated: chatPane.stepTab(-1)
    }

    // The keyboard starts on the first control of the Tab order.
    Component.onCompleted: {
        connectButton.forceActiveFocus(Qt.OtherFocusReason)
        rebuildBookmarks()
    }
    // A control disabled or hidden while it has the keyboard hands it to the
    // control before it in the Tab order (Disconnect to Connect), so the
    // keyboard never rests on a panel that has no name.
    property Item keyboardHolder: null
    onActiveFocusItemChanged: {
        const item = root.activeFocusItem
        const lost = root.keyboardHolder
        if (lost !== null && (!lost.enabled || !lost.visible) && (item === null || root.holds(item, lost))) {
            lost.nextItemInFocusChain(false).forceActiveFocus(Qt.OtherFocusReason)
            return
        }
        if (item !== null && item !== root.contentItem)
            root.keyboardHolder = item
    }
    function holds(outer: Item, inner: Item): bool {
        for (let item = inner; item !== null; item = item.parent) {
            if (item === outer)
                return true
        }
        return false
    }

    // Back in the window (started, or a dialog closed), the reader is told
    // where the keyboard is: Qt Quick tells only of moves inside an active
    // window. The tree tells of the row it is on itself.
    onActiveChanged: {
        if (root.active)
            tellLater.restart()
    }
    // After the activation's own focus changes have settled.
    Timer {
        id: tellLater
        interval: 0
        onTriggered: root.tellKeyboardPlace()
    }
    function tellKeyboardPlace() {
        const item = root.activeFocusItem
        if (root.active && item !== null && (item !== treePane.tree || root.viewModel.SelectedNode === null))
            AccessibleEvents.focusMoved(item)
    }

    // Where the keyboard goes when what had it is gone, after a dialog.
    readonly property Item defaultFocusItem: chatPane.input
    function focusChatInput() {
        chatPane.focusInput()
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
}
