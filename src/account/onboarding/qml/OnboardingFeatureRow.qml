import QtQuick
import Velstrom.Ui

// An icon tile beside a title and a one-line explanation.
Rectangle {
    id: row

    property string iconName
    property string title
    property string subtitle

    implicitHeight: 68
    radius: Theme.radius
    color: Theme.surface
    border.color: Theme.border

    Rectangle {
        id: tile
        anchors.left: parent.left
        anchors.leftMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        width: 40
        height: 40
        radius: 10
        color: Theme.accentSoft
        Icon {
            anchors.centerIn: parent
            name: row.iconName
            size: 22
            color: Theme.accent
        }
    }
    Column {
        anchors.left: tile.right
        anchors.leftMargin: 14
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        spacing: 3
        Text {
            width: parent.width
            text: row.title
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeBody + 1
            font.weight: Font.DemiBold
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft
        }
        Text {
            width: parent.width
            text: row.subtitle
            color: Theme.textMuted
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeLabel
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft
        }
    }
}
