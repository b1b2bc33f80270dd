import QtQuick
import QtQuick.Controls.Basic
import Quorvelle

// The audio, appearance, notification and identity settings. The controls
// mirror the options object, which owns what they change; the theme and the
// microphone test act at once, the rest only on "Save".
FormWindow {
    id: window
    required property OptionsViewModel options
    title: "Options"
    width: 560
    height: 620
    acceptText: "Save"
    initialFocusItem: inputDeviceBox
    footerTopPadding: 14
    // A save that wrote nothing keeps the window open with its reason.
    onAccepted: {
        if (window.options.Save())
            window.close()
    }
    footerNote: QvLabel {
        objectName: "SaveError"
        width: parent ? parent.width : 0
        visible: text.length > 0
        wrapMode: Text.Wrap
        maximumLineCount: 3
        elide: Text.ElideRight
        text: window.options.SaveError
    }

    component Caption: QvLabel {
        width: parent ? parent.width : 0
        wrapMode: Text.Wrap
    }

    QvSectionHeader {
        text: "Capture"
    }
    Caption {
        text: "Input device"
    }
    QvComboBox {
        id: inputDeviceBox
        objectName: "InputDeviceBox"
        label: "Input device"
        width: window.formWidth
        placeholderText: "System default"
        model: window.options.InputDevices
        currentIndex: window.options.InputDeviceIndex
        onActivated: index => window.options.InputDeviceIndex = index
    }
    Caption {
        text: "Input volume"
    }
    QvSlider {
        objectName: "InputVolumeSlider"
        Accessible.name: "Input volume"
        width: window.formWidth
        from: 0
        to: 2
        value: window.options.InputVolume
        onMoved: window.options.InputVolume = value
    }
    Caption {
        text: "Transmission"
    }
    QvComboBox {
        objectName: "TransmissionBox"
        label: "Transmission"
        width: window.formWidth
        model: ["Voice activation", "Push to talk", "Always transmit"]
        currentIndex: window.options.InputModeIndex
        onActivated: index => window.options.InputModeIndex = index
    }
    Caption {
        text: "Voice activation threshold"
    }
    Item {
        width: window.formWidth
        height: Math.max(thresholdSlider.implicitHeight, thresholdLabel.implicitHeight)
        QvSlider {
            id: thresholdSlider
            objectName: "ThresholdSlider"
            Accessible.name: "Voice activation threshold"
            width: parent.width - thresholdLabel.width - thresholdLabel.leftPadding
            anchors.verticalCenter: parent.verticalCenter
            from: -60
            to: -5
            stepSize: 1
            snapMode: Slider.SnapAlways
            value: window.options.VadThreshold
            onMoved: window.options.VadThreshold = value
        }
        QvLabel {
            id: thresholdLabel
            objectName: "ThresholdLabel"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            leftPadding: 8
            text: window.options.ThresholdText
        }
    }
    Caption {
        text: "Microphone level"
    }
    LevelMeter {
        objectName: "LevelMeter"
        width: window.formWidth
        height: 12
        value: window.options.LevelPercent
    }
    QvToolToggle {
        objectName: "LoopbackToggle"
        text: "Test microphone (plays back locally)"
        checked: window.options.Loopback
        onToggled: window.options.Loopback = checked
    }

    QvSectionHeader {
        text: "Playback"
    }
    Caption {
        text: "Output device"
    }
    QvComboBox {
        objectName: "OutputDeviceBox"
        label: "Output device"
        width: window.formWidth
        placeholderText: "System default"
        model: window.options.OutputDevices
        currentIndex: window.options.OutputDeviceIndex
        onActivated: index => window.options.OutputDeviceIndex = index
    }
    Caption {
        text: "Output volume"
    }
    QvSlider {
        objectName: "OutputVolumeSlider"
        Accessible.name: "Output volume"
        width: window.formWidth
        from: 0
        to: 2
        value: window.options.OutputVolume
        onMoved: window.options.OutputVolume = value
    }

    QvSectionHeader {
        text: "Appearance"
    }
    Caption {
        text: "Theme"
    }
    QvComboBox {
        objectName: "ThemeBox"
        label: "Theme"
        width: window.formWidth
        model: ["Dark", "Light"]
        currentIndex: window.options.ThemeIndex
        onActivated: index => window.options.ThemeIndex = index
    }
    QvCheckBox {
        objectName: "TimestampsBox"
        text: "Show timestamps in chat"
        checked: window.options.ShowTimestamps
        onToggled: window.options.ShowTimestamps = checked
    }
    QvCheckBox {
        objectName: "JoinLeaveBox"
        text: "Announce clients joining and leaving"
        checked: window.options.NotifyOnJoinLeave
        onToggled: window.options.NotifyOnJoinLeave = checked
    }
    QvCheckBox {
        objectName: "SoundsBox"
        text: "Notification sounds (voice announcements)"
        checked: window.options.NotificationSounds
        onToggled: window.options.NotificationSounds = checked
    }
    Caption {
        text: "Notification volume"
    }
    QvSlider {
        objectName: "NotificationVolumeSlider"
        Accessible.name: "Notification volume"
        width: window.formWidth
        from: 0
        to: 1
        value: window.options.NotificationVolume
        onMoved: window.options.NotificationVolume = value
    }

    QvSectionHeader {
        text: "Identity"
    }
    Caption {
        text: "Default nickname"
    }
    QvTextField {
        objectName: "NicknameBox"
        Accessible.name: "Default nickname"
        width: window.formWidth
        text: window.options.Nickname
        onTextEdited: window.options.Nickname = text
    }
    QvLabel {
        objectName: "IdentityLine"
        width: window.formWidth
        wrapMode: Text.WrapAnywhere
        text: window.options.IdentityLine
    }
    QvDialogButton {
        objectName: "RaiseButton"
        text: window.options.RaiseText
        enabled: !window.options.Raising
        onClicked: window.options.RaiseSecurityLevel()
    }
}
