pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Quorvelle

TextField {
    id: control
    leftPadding: 10
    rightPadding: 10
    topPadding: 5
    bottomPadding: 5
    color: Theme.QvText
    placeholderTextColor: Theme.QvTextMuted
    selectionColor: Theme.QvSelection
    selectedTextColor: Theme.QvText
    passwordCharacter: "*"
    font.family: Theme.FontFamily
    font.pixelSize: Theme.FontSize
    // A box without a label of its own is named by what it asks for; one
    // beside a label is named by that label where it is used.
    Accessible.name: control.placeholderText
    // What the reader was last told the box holds (stars when masked).
    property string toldText
    onDisplayTextChanged: {
        AccessibleEvents.textChanged(control, control.toldText, control.displayText)
        control.toldText = control.displayText
    }
    // This Qt reads a masked box's name as empty, so a password box would
    // go unnamed; it reads as a text box instead, named by its label, whose
    // text is its stars. (The toolkit marks it again as it completes.)
    Component.onCompleted: {
        if (control.echoMode !== TextInput.Normal)
            control.Accessible.passwordEdit = false
        // The stock placeholder reads markup; ours is plain like every text.
        for (let i = 0; i < control.children.length; ++i) {
            const child = control.children[i]
            if ("textFormat" in child)
                child["textFormat"] = Text.PlainText
        }
    }
    // The caret blinks for a while after the last key, click or focus, then
    // stays lit: every blink is a frame, and where OpenGL draws a frame is the
    // whole window.
    cursorDelegate: Rectangle {
        id: caret
        objectName: "Caret"
        readonly property int blinkHalfPeriods: 20
        property int halfPeriodsLeft: blinkHalfPeriods
        readonly property bool blinking: blink.running
        width: 1
        height: control.cursorRectangle.height
        color: control.color
        visible: control.activeFocus && !control.readOnly && control.selectionStart === control.selectionEnd

        function wake() {
            caret.opacity = 1
            caret.halfPeriodsLeft = caret.blinkHalfPeriods
            blink.restart()
        }
        Connections {
            target: control
            function onCursorPositionChanged() { caret.wake() }
            function onTextChanged() { caret.wake() }
            function onActiveFocusChanged() { caret.wake() }
        }
        Timer {
            id: blink
            // The platform's flash time (the style hints reach QML as a bare
            // object, so through a var).
            readonly property var hints: Qt.styleHints
            interval: hints.cursorFlashTime / 2
            repeat: true
            running: caret.visible && caret.halfPeriodsLeft > 0 && interval > 0
            onTriggered: {
                caret.halfPeriodsLeft -= 1
                caret.opacity = caret.halfPeriodsLeft > 0 && caret.opacity > 0 ? 0 : 1
            }
        }
    }
    background: Rectangle {
        implicitWidth: 160
        implicitHeight: 28
        radius: 12
        color: Theme.QvPanelBackground
        border.width: 1
        border.color: control.activeFocus ? Theme.QvAccent : Theme.ControlEdge
        // Shown also when a window opens with the box focused; not after a
        // click into it.
        QvFocusRing {
            shown: control.activeFocus && control.focusReason !== Qt.MouseFocusReason
            cornerRadius: parent.radius
        }
    }
}
