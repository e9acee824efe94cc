import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Controls as Controls
import Velstrom.Ui

// Asks for a notebook's new name; Save hands back the trimmed text.
Basic.Popup {
    id: dialog
    objectName: "renameDialog"

    property string notebookId
    property string currentTitle
    signal saved(string notebookId, string title)

    function openFor(id, title) {
        notebookId = id
        currentTitle = title
        field.text = title
        open()
        field.forceActiveFocus()
        field.selectAll()
    }
    function accept() {
        close()
        saved(notebookId, field.text.trim())
    }

    anchors.centerIn: Controls.Overlay.overlay
    width: 380
    padding: 22
    modal: true
    focus: true
    closePolicy: Basic.Popup.CloseOnEscape | Basic.Popup.CloseOnPressOutside
    Controls.Overlay.modal: Rectangle { color: Theme.scrim }

    background: Rectangle {
        radius: Theme.radiusLarge
        color: Theme.surface
        border.color: Theme.border
    }
    contentItem: Column {
        spacing: 16
        Text {
            width: parent.width
            text: Strings.tr("rename_notebook")
            horizontalAlignment: Text.AlignLeft
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeHeading
            font.weight: Font.DemiBold
        }
        VTextField {
            id: field
            objectName: "renameField"
            width: parent.width
            placeholderText: Strings.tr("notebook_name")
            onAccepted: dialog.accept()
        }
        Row {
            anchors.right: parent.right
            spacing: 8
            VButton { kind: "secondary"; text: Strings.tr("cancel"); onClicked: dialog.close() }
            VButton { objectName: "renameSave"; text: Strings.tr("save"); onClicked: dialog.accept() }
        }
    }
}
