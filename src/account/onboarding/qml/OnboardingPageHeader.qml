import QtQuick
import Velstrom.Ui

// A page's badge, title and body, left-aligned in the page column.
Column {
    id: header

    property string badge
    property string title
    property string body

    spacing: 12

    Rectangle {
        visible: header.badge.length > 0
        width: badgeText.implicitWidth + 22
        height: 26
        radius: 13
        color: Theme.accentSoft
        border.color: Qt.rgba(0.831, 0.663, 0.302, 0.35)
        Text {
            id: badgeText
            anchors.centerIn: parent
            text: header.badge
            color: Theme.accent
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeCaption
            font.weight: Font.DemiBold
            font.letterSpacing: 0.3
        }
    }
    Text {
        width: header.width
        text: header.title
        color: Theme.text
        font.family: Theme.fontFamily
        font.pixelSize: 30
        font.weight: Font.Bold
        lineHeight: 1.1
        wrapMode: Text.WordWrap
        horizontalAlignment: Text.AlignLeft
    }
    Text {
        visible: header.body.length > 0
        width: header.width
        text: header.body
        color: Theme.textMuted
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontSizeBody + 1
        lineHeight: 1.25
        wrapMode: Text.WordWrap
        horizontalAlignment: Text.AlignLeft
    }
}
