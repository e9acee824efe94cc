import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Templates as T
import Velstrom.Ui

// Adds a custom game or app by name and executable path.
Basic.Popup {
    id: dialog
    property string type: "game"
    property var launcher: null
    property bool adding: false
    signal added()
    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: 380
    modal: true
    padding: 22
    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.45) }
    background: Rectangle { color: Theme.surfaceRaised; radius: Theme.radiusLarge; border.color: Theme.border }
    Connections {
        target: dialog.launcher
        enabled: dialog.adding
        function onAddCustomFinished(ok) {
            dialog.adding = false
            if (!ok)
                return
            dialog.close()
            dialog.added()
            VelstromToast.success(Strings.tr(dialog.type === "game" ? "game_added_to_library" : "app_added"))
        }
    }
    contentItem: Column {
        spacing: 12
        Text { text: dialog.type === "game" ? "Add Custom Game" : "Add Custom App"; color: Theme.text; font.family: Theme.fontFamily; font.pixelSize: Theme.fontSizeHeading; font.weight: Font.DemiBold }
        VTextField { id: nameField; width: parent.width; placeholderText: dialog.type === "game" ? "Game name" : "App name" }
        VTextField { id: pathField; width: parent.width; placeholderText: "Full .exe path (e.g. C:\\Games\\Game.exe)" }
        Row {
            anchors.right: parent.right
            spacing: 8
            VButton { kind: "secondary"; enabled: !dialog.adding; text: Strings.tr("cancel"); onClicked: dialog.close() }
            VButton {
                enabled: !dialog.adding
                text: dialog.adding ? "Adding…" : "Add"
                onClicked: {
                    if (nameField.text.trim().length === 0 || pathField.text.trim().length === 0)
                        return
                    dialog.adding = true
                    dialog.launcher.addCustomFromUi(nameField.text, pathField.text, dialog.type)
                }
            }
        }
    }
}
