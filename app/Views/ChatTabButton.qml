import Quorvelle

// A chat tab's header: its HeaderText only (title, " *" while unread).
QvTabButton {
    required property ChatTab object
    label: object ? object.HeaderText : ""
}
