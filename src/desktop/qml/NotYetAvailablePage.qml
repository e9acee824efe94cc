import QtQuick
import Velstrom.Ui

// A destination whose screen is still to come: its title and a designed note.
DesktopPageShell {
    id: page

    property var navItem: ({})
    property int visits: 0

    title: Strings.tr(navItem.labelKey ?? "")

    VCard {
        anchors.fill: parent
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
            iconName: page.navItem.icon ?? "hourglass_empty"
            title: Strings.tr("coming_soon")
            message: Strings.tr("coming_soon_item", { name: page.title })
        }
    }
}
