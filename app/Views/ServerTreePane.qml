pragma ComponentBehavior: Bound
import QtQuick
import Quorvelle

// The server tree pane: the tree, its keyboard and its context menu.
QvPanel {
    id: pane
    required property MainViewModel viewModel
    required property MainWindowActions actions
    // The view itself, the pane's stop in the window's F6 cycle.
    readonly property alias tree: serverTree
    objectName: "TreePanel"

    TreeView {
        id: serverTree
        objectName: "ServerTree"
        anchors.fill: parent
        anchors.margins: 6
        clip: true
        model: pane.viewModel.Tree
        Accessible.role: Accessible.Tree
        Accessible.name: "Server tree"
        // One column as wide as the view (until the view has a width, the
        // rows' own).
        columnWidthProvider: () => serverTree.width > 0 ? serverTree.width : -1
        keyNavigationEnabled: false
        // A row's delegate is made for it and applies its node's expansion
        // once; pooled ones would linger with the node of a row that is gone.
        reuseItems: false

        function nodeAt(row: int): TreeNode {
            return TreeNodes.nodeAt(serverTree.modelIndex(Qt.point(0, row)))
        }
        // -1 for a node under a collapsed row or out of the tree.
        function rowOf(node: TreeNode): int {
            return serverTree.cellAtIndex(TreeNodes.indexOf(pane.viewModel.Tree, node)).y
        }
        function selectRow(row: int) {
            if (row < 0 || row >= serverTree.rows)
                return
            pane.viewModel.SelectedNode = nodeAt(row)
            serverTree.positionViewAtRow(row, TableView.Contain)
        }

        // When the row the keyboard is on leaves the tree (a person kicked,
        // a channel deleted), the keyboard moves up to the nearest row above
        // it that is still there, so a reader is never left on nothing.
        readonly property TreeNode currentNode: pane.viewModel.SelectedNode
        // The current node, then those above it.
        property var currentLine: []
        onCurrentNodeChanged: {
            if (currentNode !== null) {
                const line = [currentNode]
                for (let index = TreeNodes.indexOf(pane.viewModel.Tree, currentNode).parent; index.valid; index = index.parent)
                    line.push(TreeNodes.nodeAt(index))
                currentLine = line
                return
            }
            const line = currentLine
            currentLine = []
            // Once the change that dropped it has been taken in.
            if (serverTree.activeFocus)
                Qt.callLater(serverTree.selectNearest, line)
        }
        function selectNearest(line: var) {
            const tree = pane.viewModel.Tree
            const inTree = node => node !== null && TreeNodes.indexOf(tree, node).valid
            // A selection cleared on purpose stays clear.
            if (line.length === 0 || inTree(line[0]) || pane.viewModel.SelectedNode !== null)
                return
            const nearest = line.slice(1).find(inTree)
            if (nearest)
                pane.viewModel.SelectedNode = nearest
        }

        // Writes the user's expand and collapse into the node.
        onExpanded: (row) => { const node = nodeAt(row); if (node) node.IsExpanded = true }
        onCollapsed: (row) => { const node = nodeAt(row); if (node) node.IsExpanded = false }

        // One stop of the Tab order; the arrows walk the rows.
        activeFocusOnTab: true
        // The row the keyboard is on is outlined once the keyboard is used
        // here, not after a click.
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
            const row = rowOf(pane.viewModel.SelectedNode)
            return row >= 0 ? serverTree.itemAtCell(Qt.point(0, row)) : null
        }
        // The context menu of the selected row, opened at the row (at the
        // tree's corner when no row is selected).
        function openMenuAtSelection() {
            const item = selectedRowItem()
            const at = item ? item.mapToItem(pane.Window.contentItem, 24, item.height)
                            : serverTree.mapToItem(pane.Window.contentItem, 0, 0)
            treeMenu.node = pane.viewModel.SelectedNode
            treeMenu.openedByKeyboard = true
            treeMenu.popup(pane.Window.contentItem, at)
            treeMenu.currentIndex = 0
        }

        // Up and Down walk the rows, Left and Right collapse and expand,
        // Enter does what a double-click does, and the Menu key or Shift+F10
        // opens the row's menu.
        Keys.onPressed: (event) => {
            const row = rowOf(pane.viewModel.SelectedNode)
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
                pane.actions.OnTreeDoubleTapped(pane.viewModel.SelectedNode)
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
            viewModel: pane.viewModel
            focusShown: serverTree.showsKeyboardFocus
            onPressed: (node) => {
                serverTree.focusFromPointer()
                pane.viewModel.SelectedNode = node
            }
            onDoubleTapped: (node) => pane.actions.OnTreeDoubleTapped(node)
        }

        // The menu belongs to the whole tree: a right-click on a row selects
        // it first, one beside the rows keeps the selection, and the menu
        // acts on the selection.
        TapHandler {
            objectName: "TreeMenuOpener"
            acceptedButtons: Qt.RightButton
            onTapped: (point) => {
                serverTree.focusFromPointer()
                const inContent = serverTree.mapToItem(serverTree.contentItem, point.position)
                const row = serverTree.contentItem.childAt(inContent.x, inContent.y)
                if (row && row.node)
                    pane.viewModel.SelectedNode = row.node
                treeMenu.node = pane.viewModel.SelectedNode
                treeMenu.openedByKeyboard = false
                treeMenu.popup(pane.Window.contentItem, serverTree.mapToItem(pane.Window.contentItem, point.position))
            }
        }

        QvMenu {
            id: treeMenu
            objectName: "TreeContextMenu"
            // The node selected when the menu opened.
            property TreeNode node: null
            // The keyboard goes back to the tree unless an item sent it
            // elsewhere (a private chat's box).
            property bool openedByKeyboard: false
            onClosed: {
                if (pane.Window.activeFocusItem !== null && pane.Window.activeFocusItem !== pane.Window.contentItem)
                    return
                if (openedByKeyboard)
                    serverTree.forceActiveFocus(Qt.PopupFocusReason)
                else
                    serverTree.focusFromPointer()
            }
            QvMenuItem { text: "Join channel"; accessKeyText: false; onTriggered: pane.actions.OnJoinChannel(treeMenu.node) }
            QvMenuItem { text: "Open private chat"; accessKeyText: false; onTriggered: pane.actions.OnOpenPrivateChat(treeMenu.node) }
            QvMenuItem { text: "Mute this person for me"; accessKeyText: false; onTriggered: pane.actions.OnMuteClient(treeMenu.node) }
            QvMenuSeparator {}
            QvMenuItem {
                text: "Kick"
                accessKeyText: false
                enabled: pane.viewModel.IsAdmin
                onTriggered: pane.actions.OnKick(treeMenu.node)
            }
            QvMenuItem {
                text: "Ban..."
                accessKeyText: false
                enabled: pane.viewModel.IsAdmin
                onTriggered: pane.actions.OnBan(treeMenu.node)
            }
            QvMenuSeparator {}
            QvMenuItem {
                text: "Create channel..."
                accessKeyText: false
                enabled: pane.viewModel.CanCreateChannel
                onTriggered: pane.actions.OnCreateChannel()
            }
            QvMenuItem { text: "Rename channel..."; accessKeyText: false; onTriggered: pane.actions.OnRenameChannel(treeMenu.node) }
            QvMenuItem {
                text: "Delete channel"
                accessKeyText: false
                // A person's row has no channel of its own to delete.
                enabled: treeMenu.node instanceof ChannelNode
                onTriggered: pane.actions.OnDeleteChannel(treeMenu.node)
            }
        }
    }
}
