import QtQuick
import QtQuick.Controls.Basic
import Quorvelle

// A whole-number box the user can type into. Its text is the plain decimal
// number in every locale (a port reads "9987", never "9,987" or "9.987");
// an emptied box stands for emptyValue.
SpinBox {
    id: control
    property int emptyValue: from
    editable: true
    hoverEnabled: true
    Accessible.role: Accessible.SpinBox
    // The range as a screen reader asks for it (the stock names are from
    // and to).
    readonly property int minimumValue: from
    readonly property int maximumValue: to
    // Both step buttons sit at the right end; the text starts at the left.
    leftPadding: 0
    rightPadding: 28
    font.family: Theme.FontFamily
    font.pixelSize: Theme.FontSize

    // An emptied box is emptyValue; a number past either end is that end;
    // anything else keeps the current value. (Untyped: this Qt's qmllint
    // crashes on a typed signature here.)
    function numberFromText(text) {
        const trimmed = text.trim()
        if (trimmed.length === 0)
            return emptyValue
        const number = Number(trimmed)
        if (!isFinite(number))
            return value
        return Math.max(from, Math.min(to, Math.trunc(number)))
    }
    textFromValue: function (number) {
        return String(number)
    }
    valueFromText: function (text) {
        return control.numberFromText(text)
    }
    validator: RegularExpressionValidator {
        regularExpression: /\s*[0-9]{0,6}\s*/
    }

    // The typed text as a value now, without waiting for the box to lose
    // the focus (a window's default button reads it on Enter).
    function commit() {
        value = numberFromText((contentItem as TextInput).text)
    }

    contentItem: TextInput {
        objectName: "SpinText"
        text: control.displayText
        font: control.font
        color: Theme.QvText
        selectionColor: Theme.QvSelection
        selectedTextColor: Theme.QvText
        horizontalAlignment: TextInput.AlignLeft
        verticalAlignment: TextInput.AlignVCenter
        leftPadding: 10
        readOnly: !control.editable
        validator: control.validator
        selectByMouse: true
    }
    up.indicator: Rectangle {
        x: control.width - width - 1
        y: 1
        implicitWidth: 26
        height: control.height / 2 - 1
        radius: 6
        color: control.up.pressed ? Theme.QvSelection : control.up.hovered ? Theme.QvHover : "#00ffffff"
        QvLabel {
            anchors.centerIn: parent
            text: "+"
        }
    }
    down.indicator: Rectangle {
        x: control.width - width - 1
        y: control.height / 2
        implicitWidth: 26
        height: control.height / 2 - 1
        radius: 6
        color: control.down.pressed ? Theme.QvSelection : control.down.hovered ? Theme.QvHover : "#00ffffff"
        QvLabel {
            anchors.centerIn: parent
            text: "\u2212"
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
