import QtQuick
import Velstrom.Ui

// A titled group of the settings page: the heading, then its content.
Column {
    id: section
    property string title
    default property alias content: body.data

    spacing: 10

    Text {
        width: section.width
        horizontalAlignment: Text.AlignLeft
        text: section.title
        color: Theme.textMuted
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontSizeLabel
        font.weight: Font.DemiBold
        font.capitalization: Font.AllUppercase
        font.letterSpacing: 0.6
        elide: Text.ElideRight
    }
    Column {
        id: body
        width: section.width
        spacing: 10
    }
}
