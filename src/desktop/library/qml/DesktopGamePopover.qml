import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Templates as T
import Velstrom.Ui
import Velstrom.Library

// Game details with a launch button.
Basic.Popup {
    id: popover
    property var game: ({})
    property var launcher: null
    property bool launching: false
    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: 300
    modal: true
    padding: 20
    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.45) }
    background: Rectangle { color: Theme.surfaceRaised; radius: Theme.radiusLarge; border.color: Theme.border }
    onOpened: launching = false
    Connections {
        target: popover.launcher
        enabled: popover.launching
        function onLaunchFinished(ok) { popover.launching = false; if (ok) popover.close() }
    }
    contentItem: Column {
        spacing: 10
        Row {
            spacing: 14
            GameCoverImage { width: 64; height: 84; item: popover.game; preferPortrait: true }
            Column {
                width: 300 - 40 - 78
                spacing: 4
                Text { width: parent.width; text: popover.game.name || "Game"; wrapMode: Text.Wrap; maximumLineCount: 2; elide: Text.ElideRight; color: Theme.text; font.family: Theme.fontFamily; font.pixelSize: Theme.fontSizeHeading; font.weight: Font.DemiBold }
                Text { visible: String(popover.game.launcher || "").length > 0; text: String(popover.game.launcher || "").toUpperCase(); color: Theme.textFaint; font.family: Theme.fontFamily; font.pixelSize: Theme.fontSizeCaption }
            }
        }
        Text { text: Strings.tr("playtime_hours", { hours: CatalogImages.hours(popover.game.hours !== undefined ? popover.game.hours : popover.game.playtime) }); color: Theme.textMuted; font.family: Theme.fontFamily; font.pixelSize: Theme.fontSizeLabel }
        Text { text: Strings.tr("last_played_date", { date: CatalogImages.lastPlayed(popover.game.last_played !== undefined ? popover.game.last_played : popover.game.last) }); color: Theme.textMuted; font.family: Theme.fontFamily; font.pixelSize: Theme.fontSizeLabel }
        Row {
            spacing: 8
            VButton { kind: "secondary"; text: Strings.tr("close"); onClicked: popover.close() }
            VButton { text: popover.launching ? "Launching…" : "Launch"; enabled: !popover.launching; onClicked: { popover.launching = true; popover.launcher.launchGameFromUi(popover.game) } }
        }
    }
}
