import QtQuick
import Velstrom.Ui

// A round avatar: the photo when there is one, else the name's first letter.
Rectangle {
    id: avatar
    property string name
    property string photoUrl
    property int size: 40

    width: size
    height: size
    radius: size / 2
    color: Theme.accentSoft
    border.width: 1
    border.color: Theme.border

    Text {
        anchors.centerIn: parent
        visible: !photo.ready
        text: avatar.name.length > 0 ? avatar.name.charAt(0).toUpperCase() : "?"
        color: Theme.accent
        font.family: Theme.fontFamily
        font.pixelSize: Math.round(avatar.size * 0.42)
        font.weight: Font.DemiBold
    }
    RoundImage {
        id: photo
        anchors.fill: parent
        anchors.margins: 1
        visible: ready
        source: avatar.photoUrl
    }
}
