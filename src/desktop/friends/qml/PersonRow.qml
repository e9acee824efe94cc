import QtQuick
import Velstrom.Ui

// One person in a list: avatar, names, the row's own action and a chevron.
// Tapping the row opens the person's profile.
Rectangle {
    id: row
    property var person: ({})
    default property alias actions: actionRow.data
    signal tapped()

    height: 64
    radius: Theme.radius
    color: hover.hovered ? Theme.surfaceHover : Theme.surface
    border.width: 1
    border.color: Theme.border

    HoverHandler { id: hover }
    TapHandler { onTapped: row.tapped() }

    PersonAvatar {
        id: avatar
        anchors.left: parent.left
        anchors.leftMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        name: row.person.displayName || ""
        photoUrl: row.person.photoUrl || ""
    }
    Column {
        anchors.left: avatar.right
        anchors.leftMargin: 12
        anchors.right: actionRow.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Text {
            width: parent.width
            text: row.person.displayName || ""
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeBody
            font.weight: Font.DemiBold
        }
        Text {
            width: parent.width
            visible: (row.person.username || "").length > 0
            text: "@" + (row.person.username || "")
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft
            color: Theme.textMuted
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeLabel
        }
    }
    Row {
        id: actionRow
        anchors.right: chevron.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
    }
    Icon {
        id: chevron
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        name: "chevron_right"
        size: 20
        color: Theme.textFaint
    }
}
