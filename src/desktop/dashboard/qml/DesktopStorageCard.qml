import QtQuick
import Velstrom.Ui

// Usage bars of up to four drives.
DashCard {
    id: card
    property var drives: []
    property bool agentOnline: true
    readonly property bool compact: height < 190
    title: Strings.tr("storage")

    Text {
        anchors.centerIn: parent
        visible: card.drives.length === 0
        text: card.agentOnline ? "No drive data yet" : "Start the agent to see storage"
        color: Theme.textMuted
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontSizeLabel
    }
    Row {
        anchors.fill: parent
        spacing: 16
        Repeater {
            model: card.drives
            delegate: Column {
                required property var modelData
                width: (card.width - 28 - 16 * (card.drives.length - 1)) / card.drives.length
                spacing: card.compact ? 6 : 10
                Row {
                    spacing: 8
                    Icon { name: "storage"; size: 18; color: Theme.accent }
                    Text { text: modelData.label; color: Theme.text; font.family: Theme.fontFamily; font.pixelSize: Theme.fontSizeLabel; font.weight: Font.DemiBold }
                }
                Rectangle {
                    width: parent.width; height: 8; radius: 4
                    color: Theme.surfaceRaised
                    Rectangle {
                        width: parent.width * Math.max(0, Math.min(1, modelData.fraction)); height: parent.height; radius: 4
                        color: modelData.fraction >= 0.9 ? "#E05252" : Theme.accent
                        Behavior on width { NumberAnimation { duration: 350 } }
                    }
                }
                Text { text: modelData.text; color: Theme.textMuted; font.family: Theme.fontFamily; font.pixelSize: Theme.fontSizeCaption }
            }
        }
    }
}
