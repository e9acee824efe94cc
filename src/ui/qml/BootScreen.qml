import QtQuick

// The boot screen: the mark, the name and a caption that changes every 1.6 s
// (a still first caption with reduced motion).
Rectangle {
    id: boot

    property var captions: [
        "Waking up your PC agent",
        "Checking your devices",
        "Warming up the stats",
        "Syncing your library",
        "Almost there"
    ]
    property int captionIndex: 0
    property bool compact: width < 480

    color: Theme.pageBackground

    // A faint warm light from the top; no hard shapes behind the mark.
    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(0.831, 0.663, 0.302, Theme.dark ? 0.07 : 0.10) }
            GradientStop { position: 0.55; color: "transparent" }
        }
    }

    Column {
        anchors.centerIn: parent
        spacing: boot.compact ? 14 : 18

        VelstromMark {
            anchors.horizontalCenter: parent.horizontalCenter
            size: boot.compact ? 76 : 92
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Velstrom"
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: boot.compact ? 26 : 32
            font.weight: Font.DemiBold
            font.letterSpacing: 0.5
        }
        Item { width: 1; height: 6 }
        Spinner {
            anchors.horizontalCenter: parent.horizontalCenter
            size: 26
        }
        Text {
            id: caption
            anchors.horizontalCenter: parent.horizontalCenter
            text: boot.captions[boot.captionIndex % boot.captions.length]
            color: Theme.textMuted
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeLabel
            Behavior on text {
                SequentialAnimation {
                    NumberAnimation { target: caption; property: "opacity"; to: 0; duration: Theme.duration(160) }
                    PropertyAction {}
                    NumberAnimation { target: caption; property: "opacity"; to: 1; duration: Theme.duration(220) }
                }
            }
        }
    }

    Timer {
        interval: 1600
        repeat: true
        running: boot.visible && !Theme.reducedMotion
        onTriggered: boot.captionIndex = (boot.captionIndex + 1) % boot.captions.length
    }
}
