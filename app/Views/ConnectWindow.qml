import QtQuick
import QtQuick.Controls.Basic
import Quorvelle

// Where the user picks a saved server or types one. The fields mirror the
// form object, which builds the result; this window changes no settings.
FormWindow {
    id: window
    required property ConnectViewModel form
    title: "Connect to server"
    width: 460
    height: 400
    minimumWidth: 460
    maximumWidth: 460
    minimumHeight: 400
    maximumHeight: 400
    acceptText: "Connect"
    footerTopPadding: 12
    onAccepted: window.accept()
    initialFocusItem: addressBox

    function accept() {
        portBox.commit()
        window.form.Port = portBox.value
        if (window.form.Connect())
            window.close()
    }

    QvLabel {
        text: "Bookmark"
    }
    QvComboBox {
        objectName: "BookmarkBox"
        label: "Bookmark"
        width: parent.width
        model: window.form.BookmarkTexts
        placeholderText: window.form.BookmarkPlaceholder
        currentIndex: window.form.SelectedBookmark
        onActivated: index => window.form.SelectedBookmark = index
    }
    Item {
        width: parent.width
        height: 13
        Rectangle {
            y: 6
            width: parent.width
            height: 1
            color: Theme.QvBorderSubtle
        }
    }
    QvLabel {
        text: "Server address"
    }
    QvTextField {
        id: addressBox
        objectName: "AddressBox"
        Accessible.name: "Server address"
        width: parent.width
        placeholderText: "hostname or address"
        text: window.form.Address
        onTextEdited: window.form.Address = text
    }
    QvLabel {
        text: "Port"
    }
    QvSpinBox {
        id: portBox
        objectName: "PortBox"
        Accessible.name: "Port"
        width: parent.width
        from: 0
        to: window.form.MaxPort
        emptyValue: window.form.DefaultPort
        value: window.form.Port
        onValueModified: window.form.Port = value
    }
    QvLabel {
        text: "Nickname"
    }
    QvTextField {
        objectName: "NicknameBox"
        Accessible.name: "Nickname"
        width: parent.width
        text: window.form.Nickname
        onTextEdited: window.form.Nickname = text
    }
    QvLabel {
        text: "Server password"
    }
    QvTextField {
        objectName: "ServerPasswordBox"
        Accessible.name: "Server password"
        width: parent.width
        echoMode: TextInput.Password
        text: window.form.ServerPassword
        onTextEdited: window.form.ServerPassword = text
    }
    QvLabel {
        text: "Default channel password"
    }
    QvTextField {
        objectName: "ChannelPasswordBox"
        Accessible.name: "Default channel password"
        width: parent.width
        echoMode: TextInput.Password
        text: window.form.ChannelPassword
        onTextEdited: window.form.ChannelPassword = text
    }
    QvCheckBox {
        objectName: "AddToBookmarksBox"
        text: "Add to bookmarks"
        checked: window.form.AddToBookmarksChecked
        onToggled: window.form.AddToBookmarksChecked = checked
    }
}
