import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Templates as T
import Velstrom.Ui
import Velstrom.Library

// App details with a launch button.
Basic.Popup {
    id: popover
    property var app: ({})
    property var launcher: null
    property bool launching: false
    readonly property string exePath: String(app.exe || app.exe_path || "")
    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: 280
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
            spacing: 12
            PcAppIcon { item: popover.app; size: 44; cornerRadius: 10 }
            Column {
                width: 280 - 40 - 56
                Text { width: parent.width; text: popover.app.name || "App"; elide: Text.ElideRight; color: Theme.text; font.family: Theme.fontFamily; font.pixelSize: Theme.fontSizeHeading; font.weight: Font.DemiBold }
                Text { text: String(popover.app.launcher || "exe").toUpperCase(); color: Theme.textFaint; font.family: Theme.fontFamily; font.pixelSize: Theme.fontSizeCaption }
            }
        }
        Text { visible: popover.exePath.length > 0; width: 240; text: popover.exePath; wrapMode: Text.WrapAnywhere; maximumLineCount: 2; elide: Text.ElideRight; color: Theme.textMuted; font.family: Theme.fontFamily; font.pixelSize: Theme.fontSizeCaption }
        Row {
            spacing: 8
            VButton { kind: "secondary"; text: Strings.tr("close"); onClicked: popover.close() }
            VButton { text: popover.launching ? "Launching…" : "Launch"; enabled: !popover.launching; onClicked: { popover.launching = true; popover.launcher.launchAppFromUi(popover.app) } }
        }
    }
}
