import QtQuick
import Velstrom.Ui

// One card of the open notebook: its colour, type and favourite mark, the
// title, and the note's text or the first checklist items with the count.
Rectangle {
    id: tile
    property string cardId
    property bool isChecklist
    property string title
    property string preview
    property color cardColor
    property bool favorite
    property var items: []
    property int itemCount
    property int doneCount
    property int totalCount
    property bool isOpen
    signal opened()
    signal menuRequested()

    readonly property color ink: "#22211F"
    readonly property color inkMuted: Qt.rgba(0.13, 0.13, 0.12, 0.62)

    radius: Theme.radius
    color: cardColor
    border.width: isOpen ? 3 : 0
    border.color: Theme.accent
    clip: true

    Rectangle {
        anchors.fill: parent
        radius: parent.radius
        color: "#000000"
        opacity: hover.hovered && !tile.isOpen ? 0.05 : 0
    }

    Column {
        x: 14; y: 12
        width: parent.width - 28
        height: parent.height - 24
        spacing: 6
        Row {
            spacing: 6
            Icon { name: tile.isChecklist ? "checklist" : "notes"; size: 18; color: tile.inkMuted }
            Icon { visible: tile.favorite; name: "star"; size: 18; color: "#C9891A" }
        }
        Text {
            width: parent.width
            text: tile.title.trim().length > 0 ? tile.title : (tile.isChecklist ? "To-Do" : "Text")
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft
            color: tile.ink
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeBody + 1
            font.weight: Font.DemiBold
        }
        Text {
            visible: !tile.isChecklist
            width: parent.width
            text: tile.preview
            wrapMode: Text.Wrap
            maximumLineCount: 5
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft
            color: tile.inkMuted
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeLabel
        }
        Text {
            visible: tile.isChecklist && tile.itemCount === 0
            text: Strings.tr("add_tasks")
            color: tile.inkMuted
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeLabel
        }
        Repeater {
            model: tile.isChecklist ? tile.items : []
            delegate: Row {
                id: itemRow
                required property var modelData
                width: parent.width
                spacing: 6
                Icon {
                    name: itemRow.modelData.done ? "check_box" : "check_box_outline_blank"
                    size: 16
                    color: tile.inkMuted
                }
                Text {
                    width: parent.width - 22
                    text: itemRow.modelData.text
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    horizontalAlignment: Text.AlignLeft
                    color: itemRow.modelData.done ? tile.inkMuted : tile.ink
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fontSizeLabel
                    font.strikeout: itemRow.modelData.done
                }
            }
        }
    }
    Text {
        visible: tile.isChecklist
        x: 14
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 10
        text: tile.doneCount + "/" + tile.totalCount + " " + Strings.tr("done").toLowerCase()
        color: tile.inkMuted
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontSizeCaption
        font.weight: Font.DemiBold
    }

    HoverHandler { id: hover }
    TapHandler {
        onTapped: tile.opened()
        onLongPressed: tile.menuRequested()
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: tile.menuRequested()
    }
}
