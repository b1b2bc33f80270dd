import QtQuick
import Quorvelle

// One row of the server tree: the expander, then the server, channel or
// client look (only the one its kind needs is made). Selection is the view model's SelectedNode, compared by node,
// so rows moving in a rebuild never change it. A row applies its node's
// IsExpanded as it appears (the view starts collapsed and forgets on reset)
// and when the flag changes. The model lets an empty channel be expanded, so
// a first child arrives as a plain insertion: nothing here may expand a row
// while the view is still taking in one.
AccessibleTreeRow {
    id: delegate
    required property TreeView treeView
    required property bool expanded
    required property int hasChildren
    // Whether the node holds rows now (hasChildren only says it can).
    required property bool hasRows
    required property int depth
    required property int row
    required property TreeNode node
    required property string kind
    // Not from the model: set by the window.
    property MainViewModel viewModel
    // Whether the tree outlines the row the keyboard is on.
    property bool focusShown: true

    signal pressed(TreeNode node)
    signal doubleTapped(TreeNode node)

    readonly property bool selected: node !== null && viewModel !== null && node === viewModel.SelectedNode
    // What the row's look shows, whichever look its kind has.
    readonly property string shownName: node ? node.ShownName : ""
    readonly property string detail: kind === "server" ? [(node as ServerNode)?.SlotText ?? "",
                                                           (node as ServerNode)?.RosterNotice ?? ""]
                                                          .filter(part => part.length > 0).join(" ")
                                    : kind === "channel" ? (node as ChannelNode)?.Detail ?? ""
                                    : (node as ClientNode)?.StatusText ?? ""
    // The mark's colour says a person is talking; the reader hears it.
    readonly property bool showsTalking: (node as ClientNode)?.ShowsTalking ?? false

    implicitWidth: Math.max(treeView.width, 120)
    implicitHeight: 24

    // A screen reader reads the row as it is shown: the name, then its
    // details and what the mark shows.
    Accessible.role: Accessible.TreeItem
    rowName: {
        const details = [delegate.detail, delegate.showsTalking ? "talking" : ""].filter(part => part.length > 0)
        return [delegate.shownName, details.join(", ")].filter(part => part.length > 0).join(" ")
    }
    rowExpandable: delegate.hasRows
    rowExpanded: delegate.expanded
    rowSelected: delegate.selected
    // The tree keeps the keyboard focus; the selected row is the one it is on.
    rowFocused: delegate.selected && delegate.treeView.activeFocus

    function applyExpansion() {
        if (!delegate.node || delegate.hasChildren === 0)
            return
        if (delegate.node.IsExpanded && !delegate.treeView.isExpanded(delegate.row))
            delegate.treeView.expand(delegate.row)
        else if (!delegate.node.IsExpanded && delegate.treeView.isExpanded(delegate.row))
            delegate.treeView.collapse(delegate.row)
    }
    // Also follows the flag when code changes it. (A property of our own:
    // QML gives no handler name to a signal that starts with a capital.)
    readonly property bool nodeExpanded: node !== null && node.IsExpanded
    onNodeExpandedChanged: applyExpansion()
    onNodeChanged: applyExpansion()
    Component.onCompleted: applyExpansion()

    QvTreeRow {
        anchors.fill: parent
        anchors.topMargin: 1
        anchors.bottomMargin: 1
        selected: delegate.selected
        hovered: hover.hovered
        focused: delegate.rowFocused && delegate.focusShown
    }
    QvMutedLabel {
        id: expander
        objectName: "Expander"
        x: 4 + delegate.depth * 16
        width: 14
        anchors.verticalCenter: parent.verticalCenter
        horizontalAlignment: Text.AlignHCenter
        text: delegate.hasRows ? (delegate.expanded ? "\u25BE" : "\u25B8") : ""
        TapHandler {
            enabled: delegate.hasRows
            onTapped: delegate.treeView.toggleExpanded(delegate.row)
        }
    }
    HoverHandler {
        id: hover
    }
    // A right-click is the tree's (its context menu selects the row).
    TapHandler {
        onTapped: delegate.pressed(delegate.node)
        onDoubleTapped: delegate.doubleTapped(delegate.node)
    }

    // The looks are made in their own scope, so the row hands them what to
    // show.
    // Name and detail end in an ellipsis at the row's edge. The name goes
    // first; the detail keeps at least two fifths of the room when it needs
    // them, so a long name cannot hide it.
    component Look: Row {
        property string shownName
        property string detail
        property color markColor
        property real availableWidth
        spacing: 6
        function room(markWidth: real): real {
            return Math.max(0, availableWidth - markWidth - 2 * spacing)
        }
        function detailWidth(markWidth: real, name: real, detail: real): real {
            return Math.min(detail, Math.max(room(markWidth) - name, room(markWidth) * 2 / 5))
        }
        function nameWidth(markWidth: real, name: real, detail: real): real {
            return Math.min(name, room(markWidth) - detailWidth(markWidth, name, detail))
        }
    }
    Loader {
        id: look
        x: expander.x + expander.width + 4
        width: Math.max(0, delegate.width - x - 4)
        anchors.verticalCenter: parent.verticalCenter
        sourceComponent: delegate.kind === "server" ? serverLook : delegate.kind === "channel" ? channelLook : clientLook
    }
    Binding { target: look.item; property: "shownName"; value: delegate.shownName }
    Binding { target: look.item; property: "detail"; value: delegate.detail }
    Binding { target: look.item; property: "availableWidth"; value: look.width }
    Binding {
        target: look.item
        property: "markColor"
        value: (delegate.node as ClientNode)?.StatusBrush ?? "transparent"
    }

    Component {
        id: serverLook
        Look {
            id: server
            objectName: "ServerLook"
            QvAccentGradientFill {
                objectName: "NodeMark"
                width: 10
                height: 10
                radius: 3
                anchors.verticalCenter: parent.verticalCenter
            }
            QvLabel {
                id: serverName
                objectName: "NodeName"
                text: server.shownName
                width: server.nameWidth(10, implicitWidth, serverDetail.implicitWidth)
                elide: Text.ElideRight
                font.weight: Font.DemiBold
                anchors.verticalCenter: parent.verticalCenter
            }
            QvMutedLabel {
                id: serverDetail
                objectName: "NodeDetail"
                text: server.detail
                width: server.detailWidth(10, serverName.implicitWidth, implicitWidth)
                elide: Text.ElideRight
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
    Component {
        id: channelLook
        Look {
            id: channel
            objectName: "ChannelLook"
            Rectangle {
                objectName: "NodeMark"
                width: 9
                height: 9
                radius: 2
                color: Theme.QvTextMuted
                anchors.verticalCenter: parent.verticalCenter
            }
            QvLabel {
                id: channelName
                objectName: "NodeName"
                text: channel.shownName
                width: channel.nameWidth(9, implicitWidth, channelDetail.implicitWidth)
                elide: Text.ElideRight
                anchors.verticalCenter: parent.verticalCenter
            }
            QvMutedLabel {
                id: channelDetail
                objectName: "NodeDetail"
                text: channel.detail
                width: channel.detailWidth(9, channelName.implicitWidth, implicitWidth)
                elide: Text.ElideRight
                font.pixelSize: 11
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
    Component {
        id: clientLook
        Look {
            id: client
            objectName: "ClientLook"
            Rectangle {
                objectName: "NodeMark"
                width: 9
                height: 9
                radius: 4.5
                color: client.markColor
                anchors.verticalCenter: parent.verticalCenter
            }
            QvLabel {
                id: clientName
                objectName: "NodeName"
                text: client.shownName
                width: client.nameWidth(9, implicitWidth, clientDetail.implicitWidth)
                elide: Text.ElideRight
                anchors.verticalCenter: parent.verticalCenter
            }
            QvMutedLabel {
                id: clientDetail
                objectName: "NodeDetail"
                text: client.detail
                width: client.detailWidth(9, clientName.implicitWidth, implicitWidth)
                elide: Text.ElideRight
                font.pixelSize: 11
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
}
