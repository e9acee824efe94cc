import QtQuick
import Velstrom.Ui

// Another account asking to control this PC, with decline and accept.
Rectangle {
    id: card
    required property var request
    signal answered(bool approve)

    implicitHeight: 72
    radius: Theme.radius
    color: Theme.surface
    border.color: Theme.border

    Rectangle {
        id: badge
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        width: 40; height: 40; radius: 20
        color: Theme.accentSoft
        Icon { anchors.centerIn: parent; name: "person_add"; size: 20; color: Theme.accent }
    }
    Column {
        anchors.left: badge.right; anchors.leftMargin: 12
        anchors.right: actions.left; anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Text {
            width: parent.width
            text: card.request.title
            horizontalAlignment: Text.AlignLeft
            elide: Text.ElideRight
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeBody
            font.weight: Font.DemiBold
        }
        Text {
            width: parent.width
            text: card.request.subtitle
            horizontalAlignment: Text.AlignLeft
            elide: Text.ElideRight
            color: Theme.textMuted
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeCaption
        }
    }
    Row {
        id: actions
        anchors.right: parent.right; anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        VButton {
            objectName: "declineButton"
            kind: "danger"
            height: 34
            text: Strings.tr("decline")
            enabled: card.request.enabled
            onClicked: card.answered(false)
        }
        VButton {
            objectName: "acceptButton"
            height: 34
            text: Strings.tr("accept")
            enabled: card.request.enabled
            onClicked: card.answered(true)
        }
    }
}
