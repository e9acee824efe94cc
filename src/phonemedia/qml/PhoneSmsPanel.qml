import QtQuick
import QtQuick.Controls.Basic as Basic
import Velstrom.Ui
import Velstrom.PhoneMedia

// The SMS panel: threads, or the open thread's bubbles with the reply field.
Item {
    id: panel
    objectName: "phoneSmsPanel"
    required property PhoneSmsModel vm

    readonly property bool threadOpen: vm.openAddress.length > 0

    Spinner {
        anchors.centerIn: parent
        visible: panel.vm.loading && panel.vm.messageCount === 0
        running: visible
    }
    Text {
        objectName: "smsError"
        anchors.centerIn: parent
        width: parent.width - 40
        visible: panel.vm.error.length > 0 && panel.vm.messageCount === 0 && !panel.vm.loading
        text: panel.vm.error
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        color: Theme.danger
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontSizeBody
    }
    PhoneEmptyState {
        objectName: "smsEmpty"
        anchors.centerIn: parent
        visible: !panel.threadOpen && panel.vm.messageCount === 0 && !panel.vm.loading && panel.vm.error.length === 0
        title: Strings.tr("phone_sms_empty_title")
        body: Strings.tr("phone_sms_empty_body")
        actionText: Strings.tr("phone_sync_from_phone")
        actionEnabled: !panel.vm.syncing
        onActionTriggered: panel.vm.requestSyncNow()
    }

    ListView {
        id: threads
        objectName: "smsThreads"
        anchors.fill: parent
        visible: !panel.threadOpen && panel.vm.messageCount > 0
        clip: true
        spacing: 6
        reuseItems: true
        model: panel.vm.threads
        delegate: Rectangle {
            id: threadRow
            required property string address
            required property string when
            required property string preview
            width: ListView.view.width
            height: 64
            radius: Theme.radius
            color: rowMouse.containsMouse ? Theme.surfaceHover : Theme.surface
            border.color: Theme.border

            Icon {
                id: smsIcon
                anchors.left: parent.left
                anchors.leftMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                name: "sms"
                color: Theme.accent
            }
            Column {
                anchors.left: smsIcon.right
                anchors.leftMargin: 14
                anchors.right: whenText.left
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                spacing: 3
                Text {
                    horizontalAlignment: Text.AlignLeft
                    width: parent.width
                    text: threadRow.address
                    elide: Text.ElideRight
                    color: Theme.text
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fontSizeBody
                    font.weight: Font.DemiBold
                }
                Text {
                    horizontalAlignment: Text.AlignLeft
                    width: parent.width
                    text: threadRow.preview
                    elide: Text.ElideRight
                    color: Theme.textMuted
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fontSizeLabel
                }
            }
            Text {
                horizontalAlignment: Text.AlignLeft
                id: whenText
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.top: parent.top
                anchors.topMargin: 14
                text: threadRow.when
                color: Theme.textFaint
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSizeCaption
            }
            MouseArea {
                id: rowMouse
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: panel.vm.openThread(threadRow.address)
            }
        }
    }

    Item {
        anchors.fill: parent
        visible: panel.threadOpen

        Text {
            horizontalAlignment: Text.AlignLeft
            anchors.centerIn: bubbles
            visible: panel.vm.bubbles.count === 0
            text: Strings.tr("phone_sms_thread_empty")
            color: Theme.textMuted
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeBody
        }
        ListView {
            id: bubbles
            objectName: "smsBubbles"
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: replyRow.top
            anchors.bottomMargin: 12
            clip: true
            spacing: 8
            model: panel.vm.bubbles
            verticalLayoutDirection: ListView.TopToBottom
            onCountChanged: positionViewAtEnd()
            delegate: Item {
                id: bubbleRow
                required property string body
                required property string when
                required property bool sent
                width: ListView.view.width
                height: bubble.height
                Rectangle {
                    id: bubble
                    anchors.right: bubbleRow.sent ? parent.right : undefined
                    anchors.left: bubbleRow.sent ? undefined : parent.left
                    width: Math.min(420, Math.max(bodyText.implicitWidth, whenLabel.implicitWidth) + 28)
                    height: bodyText.height + whenLabel.height + 24
                    radius: Theme.radius
                    color: bubbleRow.sent ? Theme.accentSoft : Theme.surfaceRaised
                    border.color: bubbleRow.sent ? "transparent" : Theme.border
                    Text {
                        horizontalAlignment: Text.AlignLeft
                        id: bodyText
                        x: 14
                        y: 10
                        width: Math.min(implicitWidth, 420 - 28)
                        text: bubbleRow.body
                        wrapMode: Text.Wrap
                        color: Theme.text
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fontSizeBody
                    }
                    Text {
                        horizontalAlignment: Text.AlignLeft
                        id: whenLabel
                        x: 14
                        anchors.top: bodyText.bottom
                        anchors.topMargin: 4
                        text: bubbleRow.when
                        color: Theme.textFaint
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fontSizeCaption
                    }
                }
            }
        }
        Row {
            id: replyRow
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            spacing: 10
            VTextField {
                id: replyField
                objectName: "smsReplyField"
                width: parent.width - sendButton.width - parent.spacing
                placeholderText: Strings.tr("phone_sms_reply_hint", { address: panel.vm.openAddress })
                text: panel.vm.replyText
                onTextEdited: panel.vm.replyText = text
                onAccepted: panel.vm.requestSendReply()
            }
            VButton {
                id: sendButton
                objectName: "smsSendButton"
                text: panel.vm.sendingReply ? "" : Strings.tr("phone_sms_send")
                enabled: !panel.vm.sendingReply
                onClicked: panel.vm.requestSendReply()
                Spinner {
                    anchors.centerIn: parent
                    size: 18
                    visible: panel.vm.sendingReply
                    running: visible
                    color: Theme.accentContent
                }
            }
        }
    }
}
