import QtQuick
import Velstrom.Ui

// The running session and the launch history. Wide, the history scrolls
// inside the card; narrow, the card is as tall as every entry and the page scrolls.
Rectangle {
    id: card
    property var vm
    property bool wide: true
    readonly property var active: vm.active
    readonly property int rowHeight: 48
    readonly property int rowSpacing: 4
    implicitHeight: history.y + Math.max(60, history.count * (rowHeight + rowSpacing) - rowSpacing) + 14
    radius: Theme.radiusLarge
    color: Theme.surface
    border.color: Theme.border

    Column {
        id: top
        x: 18; y: 16
        width: parent.width - 36
        spacing: 10
        Text { text: Strings.tr("active_now"); color: Theme.textMuted; font.family: Theme.fontFamily; font.pixelSize: Theme.fontSizeCaption; font.weight: Font.DemiBold; font.letterSpacing: Strings.spacing(0.8); font.capitalization: Font.AllUppercase }
        Rectangle {
            width: parent.width; height: 72; radius: Theme.radius
            color: Theme.surfaceRaised; border.color: Theme.border
            Rectangle { x: 16; anchors.verticalCenter: parent.verticalCenter; width: 10; height: 10; radius: 5; color: card.active.running ? "#3DBA6E" : Theme.offline }
            Column {
                x: 38; anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 38 - 110
                Text { width: parent.width; text: card.active.title || ""; elide: Text.ElideRight; color: Theme.text; font.family: Theme.fontFamily; font.pixelSize: Theme.fontSizeHeading; font.weight: Font.DemiBold }
                Text { visible: (card.active.detail || "").length > 0; text: card.active.detail || ""; color: Theme.textMuted; font.family: Theme.fontFamily; font.pixelSize: Theme.fontSizeCaption }
            }
            VButton { id: closeButton; visible: card.active.running === true; anchors.right: parent.right; anchors.rightMargin: 14; anchors.verticalCenter: parent.verticalCenter; kind: "danger"; height: 32; text: Strings.tr("close"); onClicked: card.vm.closeSession() }
            Icon { visible: card.active.running !== true; anchors.right: parent.right; anchors.rightMargin: 20; anchors.verticalCenter: parent.verticalCenter; name: "play_circle"; size: 26; color: Theme.textFaint }
        }
        Text { text: Strings.tr("recent_launches"); color: Theme.textMuted; font.family: Theme.fontFamily; font.pixelSize: Theme.fontSizeCaption; font.weight: Font.DemiBold; font.letterSpacing: Strings.spacing(0.8); font.capitalization: Font.AllUppercase }
    }
    ListView {
        id: history
        x: 18; y: top.y + top.height + 10
        width: parent.width - 36
        height: parent.height - y - 12
        objectName: "historyList"
        clip: true
        interactive: card.wide
        model: card.vm.historyRows
        spacing: card.rowSpacing
        Text { anchors.centerIn: parent; visible: history.count === 0; text: Strings.tr("no_session_history_yet"); color: Theme.textMuted; font.family: Theme.fontFamily; font.pixelSize: Theme.fontSizeLabel }
        delegate: Rectangle {
            required property var modelData
            width: ListView.view.width; height: card.rowHeight; radius: Theme.radiusSmall
            color: Theme.surfaceRaised
            Rectangle {
                id: glyph
                x: 10; anchors.verticalCenter: parent.verticalCenter
                width: 30; height: 30; radius: 8; color: Theme.accentSoft
                Icon { anchors.centerIn: parent; name: modelData.isGame ? "sports_esports" : "apps"; size: 17; color: Theme.accent }
            }
            Column {
                anchors.left: glyph.right; anchors.leftMargin: 10; anchors.right: parent.right; anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                Text { width: parent.width; text: modelData.title; elide: Text.ElideRight; color: Theme.text; font.family: Theme.fontFamily; font.pixelSize: Theme.fontSizeLabel; font.weight: Font.DemiBold }
                Text { width: parent.width; text: modelData.subtitle; elide: Text.ElideRight; color: Theme.textFaint; font.family: Theme.fontFamily; font.pixelSize: Theme.fontSizeCaption - 1 }
            }
        }
    }
}
