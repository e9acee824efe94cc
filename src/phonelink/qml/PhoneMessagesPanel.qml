import QtQuick
import Velstrom.Ui

// Chats from the phone's notifications, with a filter per app.
Item {
    id: panel
    property var vm
    signal openSms()

    Row {
        id: header
        width: parent.width
        spacing: 12
        Text {
            width: parent.width - smsButton.width - 12
            anchors.verticalCenter: parent.verticalCenter
            text: Strings.tr("phone_chats_header")
            wrapMode: Text.Wrap
            color: Theme.textMuted
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeBody
        }
        VButton {
            id: smsButton
            objectName: "openSms"
            kind: "ghost"
            text: Strings.tr("phone_open_sms")
            onClicked: panel.openSms()
        }
    }

    Flow {
        id: chipRow
        objectName: "filterChips"
        y: header.height + 12
        width: parent.width
        spacing: 8
        Repeater {
            model: panel.vm.chips
            delegate: PhoneChip {
                required property var modelData
                label: modelData.label
                chosen: panel.vm.filter === modelData.value
                onClicked: panel.vm.filter = modelData.value
            }
        }
    }

    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        y: chipRow.y + chipRow.height + 48
        width: Math.min(parent.width - 48, 480)
        visible: chatList.count === 0
        horizontalAlignment: panel.vm.chatCount > 0 ? Text.AlignHCenter : Text.AlignLeft
        wrapMode: Text.Wrap
        text: panel.vm.chatsEmptyText
        color: Theme.textMuted
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontSizeBody
        lineHeight: 1.2
    }

    ListView {
        id: chatList
        objectName: "chatList"
        y: chipRow.y + chipRow.height + 16
        width: parent.width
        height: parent.height - y
        clip: true
        spacing: 10
        boundsBehavior: Flickable.StopAtBounds
        model: panel.vm.chats
        delegate: Rectangle {
            id: card
            required property string app
            required property string time
            required property string headline
            required property string sender
            required property string body
            required property string badge
            required property color colour
            width: chatList.width
            height: Math.max(badgeDisc.height, cardColumn.implicitHeight) + 28
            radius: Theme.radius
            color: Theme.surface
            border.width: 1
            border.color: Theme.border
            Rectangle {
                id: badgeDisc
                x: 14; y: 14
                width: 40; height: 40; radius: 20
                color: Qt.rgba(card.colour.r, card.colour.g, card.colour.b, 0.2)
                border.width: 1
                border.color: card.colour
                Text {
                    anchors.centerIn: parent
                    text: card.badge
                    color: Theme.text
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fontSizeHeading
                    font.weight: Font.Bold
                }
            }
            Column {
                id: cardColumn
                x: badgeDisc.x + badgeDisc.width + 12
                y: 14
                width: card.width - x - 14
                spacing: 3
                Row {
                    spacing: 8
                    Text {
                        text: card.app
                        color: card.colour
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fontSizeLabel
                        font.weight: Font.DemiBold
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: card.time
                        color: Theme.textFaint
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fontSizeCaption
                    }
                }
                Text {
                    width: parent.width
                    visible: card.headline.length > 0
                    text: card.headline
                    elide: Text.ElideRight
                    color: Theme.text
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fontSizeBody
                    font.weight: Font.DemiBold
                }
                Text {
                    width: parent.width
                    visible: card.sender.length > 0
                    text: card.sender
                    elide: Text.ElideRight
                    color: Theme.textMuted
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fontSizeLabel
                }
                Text {
                    width: parent.width
                    visible: card.body.length > 0
                    text: card.body
                    wrapMode: Text.Wrap
                    maximumLineCount: 5
                    elide: Text.ElideRight
                    color: Theme.text
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fontSizeBody
                }
            }
        }
    }
}
