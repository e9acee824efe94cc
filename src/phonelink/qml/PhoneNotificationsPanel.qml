import QtQuick
import Velstrom.Ui

// The main phone's notifications, newest first as the agent lists them.
Item {
    id: panel
    property var model

    Text {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 460)
        visible: panel.model.count === 0
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: Strings.tr("phone_notifications_empty")
        color: Theme.textMuted
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontSizeBody
    }

    ListView {
        id: list
        objectName: "notificationList"
        anchors.fill: parent
        visible: panel.model.count > 0
        clip: true
        spacing: 10
        boundsBehavior: Flickable.StopAtBounds
        model: panel.model
        delegate: Rectangle {
            id: card
            required property int index
            required property string app
            required property string time
            required property string title
            required property string body
            width: list.width
            height: cardColumn.implicitHeight + 28
            radius: Theme.radius
            color: Theme.surface
            border.width: 1
            border.color: Theme.border
            opacity: 0
            Component.onCompleted: fade.start()
            SequentialAnimation {
                id: fade
                PauseAnimation { duration: Theme.duration(24 * Math.min(card.index, 8)) }
                NumberAnimation { target: card; property: "opacity"; to: 1; duration: Theme.duration(Theme.durationMedium) }
            }
            Rectangle {
                id: symbol
                x: 14; y: 14
                width: 36; height: 36; radius: 18
                color: Theme.accentSoft
                Icon { anchors.centerIn: parent; name: "smartphone"; size: 20; color: Theme.accent }
            }
            Column {
                id: cardColumn
                x: symbol.x + symbol.width + 12
                y: 14
                width: card.width - x - 14
                spacing: 4
                Row {
                    width: parent.width
                    spacing: 8
                    Text {
                        text: card.app
                        color: Theme.text
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fontSizeLabel
                        font.weight: Font.DemiBold
                    }
                    Text {
                        text: card.time
                        color: Theme.textFaint
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fontSizeCaption
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
                Text {
                    width: parent.width
                    visible: card.title.length > 0
                    text: card.title
                    elide: Text.ElideRight
                    color: Theme.text
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fontSizeBody
                    font.weight: Font.Medium
                }
                Text {
                    width: parent.width
                    visible: card.body.length > 0
                    text: card.body
                    wrapMode: Text.Wrap
                    maximumLineCount: 3
                    elide: Text.ElideRight
                    color: Theme.textMuted
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fontSizeBody
                }
            }
        }
    }
}
