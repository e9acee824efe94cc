import QtQuick
import Velstrom.Ui

// One 46 x 40 window button.
Rectangle {
    id: button

    property string iconName
    property int iconSize: 18
    property color hoverColor: Theme.surfaceHover
    property color hoverIconColor: Theme.text
    signal clicked()

    width: 46
    height: 40
    color: mouse.containsMouse ? hoverColor : "transparent"
    Behavior on color { ColorAnimation { duration: Theme.duration(Theme.durationShort) } }

    Icon {
        anchors.centerIn: parent
        name: button.iconName
        size: button.iconSize
        color: mouse.containsMouse ? button.hoverIconColor : Theme.textMuted
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        onClicked: button.clicked()
    }
}
