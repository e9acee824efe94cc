import QtQuick
import QtQuick.Controls.Basic as Basic
import Velstrom.Ui
import Velstrom.PhoneLink

// The live picture of the main phone: its screen with mouse control, or its
// camera with the camera settings. The picture item swaps textures in place.
Item {
    id: view
    property PhoneLiveFrameModel live
    // Shown while the slider is dragged; sent on release.
    property real draftFps: live ? live.fps : 15
    property bool draggingFps: false

    // A discarded view leaves no stream running at the phone.
    Component.onDestruction: if (live) live.leave()

    Column {
        id: controls
        width: parent.width
        spacing: 10

        Row {
            width: parent.width
            spacing: 12
            Text {
                width: parent.width - controlChip.width - startButton.width - 24
                anchors.verticalCenter: parent.verticalCenter
                text: view.live.description
                wrapMode: Text.Wrap
                color: Theme.textMuted
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSizeBody
            }
            PhoneChip {
                id: controlChip
                anchors.verticalCenter: parent.verticalCenter
                visible: view.live.remoteInput
                width: visible ? implicitWidth : 0
                label: Strings.tr("phone_live_control")
                chosen: view.live.controlEnabled
                onClicked: view.live.controlEnabled = !view.live.controlEnabled
            }
            VButton {
                id: startButton
                objectName: "startStop"
                kind: view.live.active ? "danger" : "primary"
                iconName: view.live.active ? "stop" : "play_arrow"
                text: Strings.tr(view.live.active ? "phone_live_stop" : "phone_live_start")
                enabled: !view.live.busy
                onClicked: view.live.toggle()
            }
        }

        Row {
            visible: view.live.remoteInput
            spacing: 8
            VButton { kind: "secondary"; iconName: "arrow_back"; text: Strings.tr("phone_live_back"); onClicked: view.live.sendKey("back") }
            VButton { kind: "secondary"; iconName: "radio_button_unchecked"; text: Strings.tr("phone_live_home"); onClicked: view.live.sendKey("home") }
            VButton { kind: "secondary"; iconName: "crop_square"; text: Strings.tr("phone_live_recents"); onClicked: view.live.sendKey("recents") }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: Strings.tr("phone_remote_hint")
                color: Theme.textFaint
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSizeCaption
            }
        }

        Flow {
            visible: view.live.cameraControls
            width: parent.width
            spacing: 12
            Text {
                height: 32
                verticalAlignment: Text.AlignVCenter
                text: Strings.tr("phone_live_fps", { n: Math.round(view.draggingFps ? fpsSlider.value : view.live.fps) })
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSizeBody
            }
            Basic.Slider {
                id: fpsSlider
                width: 180
                height: 32
                from: 5
                to: 30
                stepSize: 1
                value: view.live.fps
                onPressedChanged: {
                    view.draggingFps = pressed
                    if (!pressed)
                        view.live.setFps(value)
                }
            }
            VSegmented {
                options: [{ value: "front", label: Strings.tr("phone_camera_front") }, { value: "back", label: Strings.tr("phone_camera_back") }]
                value: view.live.facing
                onActivated: (value) => view.live.setFacing(value)
            }
            Text {
                height: 32
                verticalAlignment: Text.AlignVCenter
                text: Strings.tr("phone_camera_orientation")
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSizeBody
            }
            Repeater {
                model: [0, 90, 180, 270]
                delegate: PhoneChip {
                    required property int modelData
                    label: modelData + "°"
                    chosen: view.live.orientation === modelData
                    onClicked: view.live.setOrientation(modelData)
                }
            }
            PhoneChip {
                label: Strings.tr("phone_vcam_label")
                chosen: view.live.virtualCam
                onClicked: view.live.setVirtualCam(!view.live.virtualCam)
            }
        }
        Text {
            visible: view.live.cameraControls && view.live.virtualCam
            width: parent.width
            wrapMode: Text.Wrap
            text: view.live.virtualCamLine
            color: view.live.virtualCamLineIsError ? Theme.danger : Theme.textMuted
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeCaption
        }
        Text {
            width: parent.width
            wrapMode: Text.Wrap
            text: view.live.fileNote
            color: Theme.textFaint
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeCaption
        }
        Text {
            objectName: "liveError"
            visible: view.live.error.length > 0
            text: view.live.error
            color: Theme.danger
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeBody
        }
    }

    Rectangle {
        id: pictureArea
        y: controls.height + 12
        width: parent.width
        height: parent.height - y
        radius: Theme.radius
        color: Theme.dark ? "#050506" : "#E9E9E5"
        clip: true

        Text {
            anchors.centerIn: parent
            visible: !view.live.hasFrame
            text: Strings.tr(view.live.active ? "phone_live_waiting" : "phone_live_press_start")
            color: Theme.textMuted
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeBody
        }
        PhoneFrameItem {
            id: picture
            objectName: "livePicture"
            anchors.fill: parent
            source: view.live
        }
        MouseArea {
            objectName: "inputArea"
            anchors.fill: parent
            enabled: view.live.remoteInput
            acceptedButtons: Qt.LeftButton | Qt.BackButton | Qt.ForwardButton
            cursorShape: view.live.active && view.live.controlEnabled ? Qt.PointingHandCursor : Qt.ArrowCursor
            onPressed: (mouse) => {
                if (mouse.button === Qt.BackButton)
                    view.live.sideButton(false)
                else if (mouse.button === Qt.ForwardButton)
                    view.live.sideButton(true)
                else
                    view.live.dragStarted(Qt.point(mouse.x, mouse.y))
            }
            onPositionChanged: (mouse) => view.live.dragMoved(Qt.point(mouse.x, mouse.y))
            onReleased: (mouse) => {
                if (mouse.button === Qt.LeftButton)
                    view.live.dragEnded(Qt.size(width, height))
            }
        }
    }
}
