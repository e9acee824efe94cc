import QtQuick
import QtQuick.Controls.Basic as Basic
import Velstrom.Ui
import Velstrom.Overlay

// The stats-overlay page: what the overlay does, its settings, and where the
// tray comes in.
Rectangle {
    id: page
    property var navItem
    color: Theme.pageBackground

    Text {
        id: pageTitle
        x: 28; y: 20
        width: parent.width - 56
        text: Strings.tr("nav_stats_overlay")
        elide: Text.ElideRight
        color: Theme.text
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontSizeTitle + 2
        font.weight: Font.DemiBold
    }

    Basic.ScrollView {
        id: scroller
        anchors.top: pageTitle.bottom
        anchors.topMargin: 16
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentWidth: availableWidth
        clip: true

        Column {
            x: 28
            width: Math.min(720, scroller.availableWidth - 56)
            spacing: 16
            bottomPadding: 24

            Text {
                width: parent.width
                text: Strings.tr("turn_the_overlay_on_to_see_stats_in_the_9092f18b").trim() + " Press " + OverlaySettings.shortcut + " to toggle it."
                wrapMode: Text.WordWrap
                color: Theme.textMuted
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSizeBody
            }
            DesktopOverlaySettingsPanel {
                objectName: "overlaySettingsPanel"
                width: parent.width
            }
            VCard {
                width: parent.width
                height: trayColumn.implicitHeight + 2 * padding
                Column {
                    id: trayColumn
                    width: parent.width
                    spacing: 8
                    Row {
                        spacing: 10
                        Icon { name: "desktop_windows"; size: 20; color: Theme.accent; anchors.verticalCenter: parent.verticalCenter }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: Strings.tr("system_tray")
                            color: Theme.text
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.fontSizeHeading
                            font.weight: Font.DemiBold
                        }
                    }
                    Text {
                        width: parent.width
                        text: Strings.tr("velstrom_stays_in_your_tray_when_you_clo_8ed1afea").trim() + " Right-click the tray icon to show or hide the overlay without stopping the agent."
                        wrapMode: Text.WordWrap
                        color: Theme.textMuted
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fontSizeBody
                    }
                }
            }
        }
    }
}
