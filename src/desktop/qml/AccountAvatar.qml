import QtQuick
import Velstrom.Ui
import Velstrom.Desktop

// The account's photo, or its initial, with the agent's online dot.
Item {
    id: avatar

    property int size: 36

    implicitWidth: size
    implicitHeight: size

    Rectangle {
        id: disc
        anchors.fill: parent
        radius: width / 2
        color: Theme.accentSoft
        border.color: Qt.rgba(0.831, 0.663, 0.302, 0.5)
        clip: true
        Text {
            anchors.centerIn: parent
            visible: !photo.ready
            text: DesktopShell.avatarInitial
            color: Theme.accent
            font.family: Theme.fontFamily
            font.pixelSize: avatar.size * 0.44
            font.weight: Font.DemiBold
        }
        RoundImage {
            id: photo
            anchors.fill: parent
            anchors.margins: 1
            source: DesktopShell.avatarSource
            visible: ready
        }
    }
    Rectangle {
        objectName: "onlineDot"
        width: Math.round(avatar.size * 0.3)
        height: width
        radius: width / 2
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        color: DesktopShell.agentOnline ? Theme.online : Theme.offline
        border.width: 2
        border.color: Theme.chrome
    }
}
