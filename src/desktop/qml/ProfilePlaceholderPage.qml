import QtQuick
import Velstrom.Ui
import Velstrom.Desktop

// The profile route until the profile page exists: the account as the
// sidebar shows it and a designed note, over the destinations.
DesktopPageShell {
    id: page
    objectName: "profilePlaceholder"
    color: Theme.pageBackground
    title: Strings.tr("profile")
    trailing: Component {
        VIconButton {
            objectName: "closeRouteButton"
            iconName: "close"
            tooltip: Strings.tr("close")
            onClicked: DesktopShell.closeRoute()
        }
    }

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
        Column {
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 420)
            spacing: 18
            AccountAvatar {
                anchors.horizontalCenter: parent.horizontalCenter
                size: 72
            }
            Column {
                width: parent.width
                spacing: 2
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: DesktopShell.displayName
                    elide: Text.ElideRight
                    color: Theme.text
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fontSizeHeading
                    font.weight: Font.DemiBold
                }
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    visible: DesktopShell.email.length > 0
                    text: DesktopShell.email
                    elide: Text.ElideRight
                    color: Theme.textMuted
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fontSizeLabel
                }
            }
            StateView {
                width: parent.width
                iconName: "person_outline"
                title: Strings.tr("coming_soon")
                message: Strings.tr("coming_soon_item", { name: Strings.tr("profile") })
            }
        }
    }
}
