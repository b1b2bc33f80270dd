import QtQuick
import Quorvelle

// A chat tab's header: its HeaderText only (title, " *" while unread). It
// shows as selected while its tab is the active one; a click asks for that
// through `chosen` and leaves the decision to the view model. The strip is
// one stop of the Tab order, the shown tab's; the arrows ask for the
// neighbouring tab through `stepped`.
QvTabButton {
    id: button
    required property ChatTab object
    property ChatTab activeTab
    signal chosen(ChatTab tab)
    signal stepped(int step)

    // A title from outside ends in an ellipsis past this width, so one long
    // name cannot push the other tabs out of sight.
    readonly property real maximumWidth: 260
    width: Math.min(implicitWidth, maximumWidth)
    label: object ? object.HeaderText : ""
    // What the " *" of the title says, in words a screen reader reads out as
    // lines arrive in a tab that is not shown.
    Accessible.description: {
        const count = object ? object.UnreadCount : 0
        if (count > 0)
            return count === 1 ? "1 unread line" : count + " unread lines"
        return object && object.HasUnread ? "unread lines" : ""
    }
    checked: object !== null && object === activeTab
    focusPolicy: checked ? Qt.StrongFocus : Qt.ClickFocus
    onClicked: {
        chosen(object)
        checked = Qt.binding(() => button.object !== null && button.object === button.activeTab)
    }
    // A tab is selected, not checked, to a screen reader.
    Accessible.checkable: false
    Accessible.checked: false
    Accessible.selectable: true
    Accessible.selected: checked
    Keys.onLeftPressed: stepped(-1)
    Keys.onRightPressed: stepped(1)
}
