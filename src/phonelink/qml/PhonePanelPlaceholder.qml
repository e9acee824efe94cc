import QtQuick
import Velstrom.Ui

// A panel whose screen is still to come: its symbol, title and a designed note.
VCard {
    id: placeholder
    property string iconName
    property string title
    padding: 0

    Rectangle {
        anchors.fill: parent
        radius: Theme.radiusLarge
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(0.831, 0.663, 0.302, Theme.dark ? 0.06 : 0.08) }
            GradientStop { position: 0.55; color: "transparent" }
        }
    }
    StateView {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        iconName: placeholder.iconName
        title: Strings.tr("coming_soon")
        message: Strings.tr("coming_soon_item", { name: placeholder.title })
    }
}
