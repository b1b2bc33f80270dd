import QtQuick
import Quorvelle

// One row of the server tree: the expander, then the server, channel or
// client look (only the one its kind needs is made). Selection is the view model's SelectedNode, compared by node,
// so rows moving in a rebuild never change it. A row applies its node's
// IsExpanded as it appears (the view starts collapsed and forgets on reset)
// and when the flag changes. The model lets an empty channel be expanded, so
// a first child arrives as a plain insertion: nothing here may expand a row
// while the view is still taking in one.
Item {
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

    implicitWidth: Math.max(treeView.width, 120)
    implicitHeight: 24

    // A screen reader reads the row as it is shown: the name, then its
    // details. This Qt has no expanded state for a QML item to set, so the
    // description carries it.
    Accessible.role: Accessible.TreeItem
    Accessible.name: {
        const shown = [delegate.shownName, delegate.detail]
        return shown.filter(part => part.length > 0).join(" ")
    }
    Accessible.description: delegate.hasRows ? (delegate.expanded ? "expanded" : "collapsed") : ""
    Accessible.selectable: true
    Accessible.selected: delegate.selected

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
    component Look: Row {
        property string shownName
        property string detail
        property color markColor
        spacing: 6
    }
    Loader {
        id: look
        x: expander.x + expander.width + 4
        anchors.verticalCenter: parent.verticalCenter
        sourceComponent: delegate.kind === "server" ? serverLook : delegate.kind === "channel" ? channelLook : clientLook
    }
    Binding { target: look.item; property: "shownName"; value: delegate.shownName }
    Binding { target: look.item; property: "detail"; value: delegate.detail }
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
                objectName: "NodeName"
                text: server.shownName
                font.weight: Font.DemiBold
                anchors.verticalCenter: parent.verticalCenter
            }
            QvMutedLabel {
                objectName: "NodeDetail"
                text: server.detail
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
                objectName: "NodeName"
                text: channel.shownName
                anchors.verticalCenter: parent.verticalCenter
            }
            QvMutedLabel {
                objectName: "NodeDetail"
                text: channel.detail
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
                objectName: "NodeName"
                text: client.shownName
                anchors.verticalCenter: parent.verticalCenter
            }
            QvMutedLabel {
                objectName: "NodeDetail"
                text: client.detail
                font.pixelSize: 11
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
}
