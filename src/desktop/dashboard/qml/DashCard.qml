import QtQuick
import Velstrom.Ui

// A titled dashboard card.
Rectangle {
    id: card
    property string title
    property Component trailing
    default property alias content: body.data
    color: Theme.surface
    radius: Theme.radiusLarge
    border.color: Theme.border
    Text {
        id: heading
        visible: card.title.length > 0
        x: 16; y: 12
        width: card.width - 32 - (trailingLoader.item ? trailingLoader.item.width + 8 : 0)
        elide: Text.ElideRight
        text: card.title
        color: Theme.textMuted
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontSizeCaption
        font.weight: Font.DemiBold
        font.letterSpacing: Strings.spacing(0.6)
        font.capitalization: Font.AllUppercase
    }
    Loader {
        id: trailingLoader
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: heading.verticalCenter
        sourceComponent: card.trailing
        active: card.trailing !== null
    }
    Item {
        id: body
        anchors.fill: parent
        anchors.margins: 14
        anchors.topMargin: card.title.length > 0 ? 36 : 14
    }
}
