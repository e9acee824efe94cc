import QtQuick
import Velstrom.Ui

// Orvo: a round face with an antenna that blinks now and then while seen.
Item {
    id: mascot
    width: 96
    height: 104
    Rectangle {
        x: parent.width / 2 - 2
        y: 0
        width: 4
        height: 16
        radius: 2
        color: Theme.accent
    }
    Rectangle {
        x: parent.width / 2 - 6
        y: -4
        width: 12
        height: 12
        radius: 6
        color: Theme.accentStrong
    }
    Rectangle {
        id: face
        y: 14
        width: parent.width
        height: 86
        radius: 30
        color: Theme.surfaceRaised
        border.color: Theme.accent
        border.width: 2
        Row {
            anchors.centerIn: parent
            anchors.verticalCenterOffset: -6
            spacing: 22
            Repeater {
                model: 2
                Rectangle {
                    width: 14
                    height: blink.closed ? 3 : 18
                    radius: 7
                    color: Theme.accent
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        }
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 18
            width: 26
            height: 6
            radius: 3
            color: Theme.accentSoft
            border.color: Theme.accent
        }
    }
    QtObject {
        id: blink
        property bool closed: false
    }
    Timer {
        interval: 3200
        repeat: true
        running: mascot.visible && Window.window !== null && Window.window.visible
        onTriggered: {
            blink.closed = true
            reopen.restart()
        }
    }
    Timer {
        id: reopen
        interval: 140
        onTriggered: blink.closed = false
    }
}
