import QtQuick
import Velstrom.Ui
import Velstrom.Library

// Up to five recent games and apps side by side.
Item {
    id: row
    property var items: []
    // Cards enter on the first fill only; later changes rebuild them in place.
    property bool entered: false
    signal launch(var entry)
    readonly property real cardW: (width - 12 * 4) / 5

    Text {
        anchors.centerIn: parent
        visible: row.items.length === 0
        text: Strings.tr("dh_no_recent")
        color: Theme.textMuted
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontSizeLabel
    }
    Row {
        spacing: 12
        height: parent.height
        Repeater {
            model: row.items
            onCountChanged: if (count > 0 && !row.entered) Qt.callLater(() => { row.entered = true })
            delegate: Rectangle {
                id: card
                required property var modelData
                required property int index
                width: row.cardW
                height: row.height
                radius: Theme.radius
                color: Theme.surfaceRaised
                border.color: Theme.border
                clip: true
                // Enters once, unless motion is reduced.
                Component.onCompleted: if (!Theme.reducedMotion && !row.entered) { opacity = 0; enter.start() }
                SequentialAnimation {
                    id: enter
                    PauseAnimation { duration: 40 * card.index }
                    ParallelAnimation {
                        NumberAnimation { target: card; property: "opacity"; to: 1; duration: 240 }
                        NumberAnimation { target: card; property: "y"; from: 10; to: 0; duration: 240; easing.type: Easing.OutCubic }
                    }
                }
                readonly property bool hasName: (modelData.displayName || "").length > 0
                // Short rows (small windows) drop the picture, keeping name and button.
                readonly property bool showArt: height - 112 >= 44
                // Very short rows (the minimum window): the name and a play button.
                readonly property bool compact: height < 96
                Item {
                    id: art
                    x: 8; y: 8
                    visible: card.showArt
                    width: parent.width - 16
                    height: card.showArt ? parent.height - 112 : -8
                    GameCoverImage {
                        anchors.fill: parent
                        visible: card.hasName && !card.modelData.isApp
                        item: card.modelData
                        preferPortrait: false
                    }
                    Rectangle {
                        anchors.fill: parent
                        visible: card.modelData.isApp || !card.hasName
                        radius: Theme.radiusSmall
                        color: Theme.surface
                        PcAppIcon { anchors.centerIn: parent; visible: card.hasName; item: card.modelData; size: 48; cornerRadius: 12 }
                        Icon { anchors.centerIn: parent; visible: !card.hasName; name: "help_outline"; size: 28; color: Theme.textFaint }
                    }
                }
                Column {
                    anchors.top: art.bottom; anchors.topMargin: 8
                    x: 10; width: parent.width - 20
                    spacing: 2
                    Text { width: parent.width; text: card.modelData.displayName || ""; elide: Text.ElideRight; color: Theme.text; font.family: Theme.fontFamily; font.pixelSize: Theme.fontSizeLabel; font.weight: Font.DemiBold }
                    Text { visible: !card.compact; width: parent.width; text: "Last played: " + card.modelData.lastPlayedText; elide: Text.ElideRight; color: Theme.textFaint; font.family: Theme.fontFamily; font.pixelSize: Theme.fontSizeCaption - 1 }
                    Text { visible: card.showArt; text: Strings.tr("like"); color: Theme.accent; font.family: Theme.fontFamily; font.pixelSize: Theme.fontSizeCaption - 1 }
                }
                VButton {
                    anchors.bottom: parent.bottom; anchors.bottomMargin: card.compact ? 6 : 8
                    x: 8; width: parent.width - 16; height: card.compact ? 28 : 30
                    enabled: card.hasName
                    iconName: card.compact ? "play_arrow" : ""
                    text: card.compact ? "" : Strings.tr("launch")
                    onClicked: row.launch(card.modelData)
                }
            }
        }
    }
}
