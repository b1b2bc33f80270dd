import QtQuick
import QtQuick.Controls.Basic
import Quorvelle

// A window of a form: the fields scroll above a footer that never does, so
// the buttons stay in sight at the window's fixed size. "Cancel" and Escape
// close it; what accepting does is the form's.
DialogShell {
    id: shell
    // The fields, stacked top to bottom at the form's width.
    default property alias fields: stack.data
    readonly property real formWidth: stack.width
    property alias acceptText: footer.acceptText
    property alias footerTopPadding: footer.topPadding
    // Beside the buttons, for what the user should see where they just
    // clicked, however far the form is scrolled.
    property alias footerNote: note.data
    signal accepted
    // The field that has the keyboard when the window first becomes active.
    property Item initialFocusItem: null
    property bool initialFocusPlaced: false
    onActiveChanged: {
        if (!active || initialFocusPlaced || !initialFocusItem)
            return
        initialFocusPlaced = true
        initialFocusItem.forceActiveFocus(Qt.ActiveWindowFocusReason)
    }

    ScrollView {
        id: scroller
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: footer.top
        contentWidth: availableWidth
        clip: true
        ScrollBar.vertical.policy: contentHeight > availableHeight ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded

        Column {
            id: stack
            x: 16
            y: 16
            width: scroller.availableWidth - 32
            spacing: 6
            bottomPadding: 16
        }
    }
    Item {
        id: note
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.right: footer.left
        anchors.rightMargin: 12
        anchors.verticalCenter: footer.verticalCenter
        height: childrenRect.height
    }
    DialogButtonRow {
        id: footer
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.rightMargin: 16
        anchors.bottomMargin: 16
        onAccepted: shell.accepted()
        onCancelled: shell.close()
    }
}
