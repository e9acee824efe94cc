import QtQuick

// The product mark: a gold "V" in a rounded tile with a soft inner glow.
Item {
    id: mark

    property int size: 64

    implicitWidth: size
    implicitHeight: size

    Rectangle {
        anchors.fill: parent
        radius: mark.size * 0.28
        gradient: Gradient {
            GradientStop { position: 0; color: Theme.dark ? "#1F1B12" : "#FFF8E8" }
            GradientStop { position: 1; color: Theme.dark ? "#111012" : "#F4EBD6" }
        }
        border.color: Qt.rgba(0.831, 0.663, 0.302, 0.45)
        border.width: 1
    }
    Text {
        anchors.centerIn: parent
        anchors.verticalCenterOffset: mark.size * 0.02
        text: "V"
        color: Theme.accent
        font.family: Theme.fontFamily
        font.pixelSize: mark.size * 0.56
        font.weight: Font.Bold
    }
}
