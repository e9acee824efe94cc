import QtQuick
import Velstrom.Ui

// One automation: its name, description, the steps in short and the actions.
Rectangle {
    id: card

    property var macro: ({})
    signal editClicked()
    signal deleteClicked()
    signal runClicked()

    implicitHeight: content.height + 32
    radius: Theme.radiusLarge
    color: Theme.surface
    border.color: Theme.border

    Rectangle {
        id: badge
        x: 16
        y: 16
        width: 40
        height: 40
        radius: 12
        color: Theme.accentSoft
        Icon { anchors.centerIn: parent; name: "auto_mode"; size: 22; color: Theme.accent }
    }

    Column {
        id: content
        anchors.left: badge.right
        anchors.leftMargin: 14
        anchors.right: actions.left
        anchors.rightMargin: 16
        y: 16
        spacing: 4
        Text {
            width: parent.width
            text: card.macro.name ?? ""
            elide: Text.ElideRight
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeBody + 1
            font.weight: Font.DemiBold
        }
        Text {
            width: parent.width
            visible: text.length > 0
            text: card.macro.description ?? ""
            elide: Text.ElideRight
            color: Theme.textMuted
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeLabel
        }
        Text {
            width: parent.width
            visible: text.length > 0
            text: card.macro.summary ?? ""
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            color: Theme.textFaint
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeCaption + 1
            lineHeight: 1.15
        }
    }

    Row {
        id: actions
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        VButton {
            objectName: "editMacro"
            kind: "secondary"
            height: 34
            text: "Edit"
            enabled: card.macro.hasId === true
            onClicked: card.editClicked()
        }
        VButton {
            objectName: "deleteMacro"
            kind: "ghost"
            height: 34
            text: "Delete"
            enabled: card.macro.hasId === true
            onClicked: card.deleteClicked()
        }
        VButton {
            objectName: "runMacro"
            height: 34
            iconName: "play_arrow"
            text: Strings.tr("run")
            enabled: card.macro.hasId === true
            onClicked: card.runClicked()
        }
    }
}
