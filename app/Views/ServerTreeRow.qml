import QtQuick
import Quorvelle

// One row of the server tree: the expander, then the server, channel or
// client look. Selection is the view model's SelectedNode, compared by node,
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

    implicitWidth: Math.max(treeView.width, 120)
    implicitHeight: 24

    // A screen reader reads the row as it is shown: the name, then its
    // details. This Qt has no expanded state for a QML item to set, so the
    // description carries it.
    Accessible.role: Accessible.TreeItem
    Accessible.name: {
        const shown = delegate.kind === "server" ? [serverName.text, serverDetail.text]
                    : delegate.kind === "channel" ? [channelName.text, channelDetail.text]
                    : [clientName.text, clientDetail.text]
        return shown.filter(part => part.length > 0).join(" ")
    }
    Accessible.description: delegate.hasChildren > 0 ? (delegate.expanded ? "expanded" : "collapsed") : ""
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

    Row {
        objectName: "ServerLook"
        x: expander.x + expander.width + 4
        anchors.verticalCenter: parent.verticalCenter
        visible: delegate.kind === "server"
        spacing: 6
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
            text: delegate.node ? delegate.node.ShownName : ""
            font.weight: Font.DemiBold
            anchors.verticalCenter: parent.verticalCenter
        }
        QvMutedLabel {
            id: serverDetail
            objectName: "NodeDetail"
            text: (delegate.node as ServerNode)?.SlotText ?? ""
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    Row {
        objectName: "ChannelLook"
        x: expander.x + expander.width + 4
        anchors.verticalCenter: parent.verticalCenter
        visible: delegate.kind === "channel"
        spacing: 6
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
            text: delegate.node ? delegate.node.ShownName : ""
            anchors.verticalCenter: parent.verticalCenter
        }
        QvMutedLabel {
            id: channelDetail
            objectName: "NodeDetail"
            text: (delegate.node as ChannelNode)?.Detail ?? ""
            font.pixelSize: 11
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    Row {
        objectName: "ClientLook"
        x: expander.x + expander.width + 4
        anchors.verticalCenter: parent.verticalCenter
        visible: delegate.kind === "client"
        spacing: 6
        Rectangle {
            objectName: "NodeMark"
            width: 9
            height: 9
            radius: 4.5
            color: (delegate.node as ClientNode)?.StatusBrush ?? "transparent"
            anchors.verticalCenter: parent.verticalCenter
        }
        QvLabel {
            id: clientName
            objectName: "NodeName"
            text: delegate.node ? delegate.node.ShownName : ""
            anchors.verticalCenter: parent.verticalCenter
        }
        QvMutedLabel {
            id: clientDetail
            objectName: "NodeDetail"
            text: (delegate.node as ClientNode)?.StatusText ?? ""
            font.pixelSize: 11
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
