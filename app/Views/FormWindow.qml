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
    property bool placingInitialFocus: false
    onActiveChanged: {
        if (!active || initialFocusPlaced || !initialFocusItem)
            return
        initialFocusPlaced = true
        // The first field is at the top of the form; revealing it now, before
        // the layout has settled, could scroll the form past it.
        placingInitialFocus = true
        initialFocusItem.forceActiveFocus(Qt.ActiveWindowFocusReason)
        placingInitialFocus = false
    }

    // Whatever the keyboard moves to is scrolled into sight, focus mark and
    // all.
    onActiveFocusItemChanged: if (!placingInitialFocus) scroller.reveal(shell.activeFocusItem)

    ScrollView {
        id: scroller
        function reveal(item: Item) {
            // Only keyboard moves: a click is on what the user already sees,
            // and scrolling under the pointer would move what it opens.
            let inForm = false
            let byMouse = false
            for (let up = item; up; up = up.parent) {
                const control = up as Control
                if (control && control.focusReason === Qt.MouseFocusReason)
                    byMouse = true
                if (up === stack) {
                    inForm = true
                    break
                }
            }
            if (!inForm || byMouse)
                return
            const flick = scroller.contentItem as Flickable
            const margin = 8
            const top = item.mapToItem(flick.contentItem, 0, 0).y - margin
            const bottom = top + item.height + 2 * margin
            let y = flick.contentY
            if (bottom > y + flick.height)
                y = bottom - flick.height
            if (top < y)
                y = top
            flick.contentY = Math.max(0, Math.min(y, flick.contentHeight - flick.height))
        }
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: footer.top
        contentWidth: availableWidth
        // The stack's top margin counts too, or the end of the form (and the
        // focus ring of its last button) could not be scrolled into sight.
        contentHeight: stack.y + stack.implicitHeight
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
