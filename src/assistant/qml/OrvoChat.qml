import QtQuick
import QtQuick.Controls.Basic as Basic
import Velstrom.Ui
import Velstrom.Assistant

// The chat itself: title bar, messages with the welcome panel and the trail,
// the queue strip, the input bar and the history drawer.
Item {
    id: chat
    property var vm
    // A back button instead of the menu when the page was pushed over another.
    property bool pushed: false
    signal backRequested()

    function scrollToEnd() {
        Qt.callLater(() => {
            // The list lays its rows out to find the end, then glides there.
            const from = list.contentY
            list.positionViewAtEnd()
            const to = list.contentY
            if (Math.abs(to - from) < 1)
                return
            list.contentY = from
            scrollAnimation.from = from
            scrollAnimation.to = to
            scrollAnimation.restart()
        })
    }
    Connections {
        target: chat.vm
        function onScrollToEndRequested() { chat.scrollToEnd() }
        function onDrawerCloseRequested() { drawer.open = false }
        function onInputTextChanged() {
            if (input.text !== chat.vm.inputText) {
                input.text = chat.vm.inputText
                input.cursorPosition = input.text.length
            }
        }
    }

    // Title bar.
    Item {
        id: titleBar
        width: parent.width
        height: 64
        VIconButton {
            id: leading
            objectName: chat.pushed ? "orvoBack" : "orvoMenu"
            x: Theme.pagePadding - 8
            anchors.verticalCenter: parent.verticalCenter
            iconName: chat.pushed ? "arrow_back" : "menu"
            tooltip: Strings.tr(chat.pushed ? "close" : "chat_history")
            onClicked: chat.pushed ? chat.backRequested() : (drawer.open = true)
        }
        Text {
            id: titleText
            objectName: "orvoTitle"
            anchors.left: leading.right
            anchors.leftMargin: 8
            anchors.right: actions.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: chat.vm.title
            maximumLineCount: 1
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeTitle
            font.weight: Font.DemiBold
            Behavior on text {
                SequentialAnimation {
                    NumberAnimation { target: titleText; property: "opacity"; to: 0; duration: Theme.duration(130) }
                    PropertyAction {}
                    NumberAnimation { target: titleText; property: "opacity"; to: 1; duration: Theme.duration(130) }
                }
            }
        }
        Row {
            id: actions
            anchors.right: parent.right
            anchors.rightMargin: Theme.pagePadding - 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            VIconButton {
                objectName: "orvoNewChat"
                iconName: "add_comment"
                tooltip: Strings.tr("new_chat")
                onClicked: chat.vm.newChat()
            }
            VIconButton {
                objectName: "orvoHistory"
                iconName: "history"
                tooltip: Strings.tr("chat_history")
                onClicked: drawer.open = true
            }
        }
    }
    Text {
        id: modelLine
        objectName: "orvoModelLabel"
        x: Theme.pagePadding
        anchors.top: titleBar.bottom
        anchors.topMargin: -14
        visible: chat.vm.modelLabel.length > 0
        height: visible ? implicitHeight : 0
        text: chat.vm.modelLabel
        color: Theme.textMuted
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontSizeCaption
    }

    Spinner {
        anchors.centerIn: list
        running: chat.vm.loading && chat.visible
        visible: chat.vm.loading
    }

    ListView {
        id: list
        objectName: "orvoMessages"
        anchors.top: modelLine.bottom
        anchors.topMargin: 8
        anchors.bottom: inputBar.top
        anchors.bottomMargin: 8
        width: parent.width
        clip: true
        visible: !chat.vm.loading
        spacing: 10
        model: chat.vm.messages
        boundsBehavior: Flickable.StopAtBounds
        header: Item {
            width: list.width
            height: chat.vm.showWelcome ? welcome.height + 16 : 0
            OrvoWelcome {
                id: welcome
                visible: chat.vm.showWelcome
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(parent.width - 2 * Theme.pagePadding, 520)
            }
        }
        delegate: OrvoBubble {
            required property var modelData
            required property int index
            width: list.width
            message: modelData
            position: index
            sending: chat.vm.sending
            onEditRequested: chat.vm.editLastUserMessage()
            onLinkActivated: (url) => chat.vm.openLink(url)
        }
        footer: Item {
            width: list.width
            height: chat.vm.waiting ? trail.height + 16 : 0
            OrvoActivityTrail {
                id: trail
                onHeightChanged: if (chat.vm.waiting) chat.scrollToEnd()
                visible: chat.vm.waiting
                x: Theme.pagePadding
                y: 8
                width: Math.min(list.width * 0.82, 560)
                controller: chat.vm.activity
            }
        }
        // Rows settle their height after the first layout (wrapped Markdown):
        // never stay scrolled past the end.
        function keepInBounds() {
            const end = Math.max(originY, originY + contentHeight - height)
            if (contentY > end)
                contentY = end
        }
        onContentHeightChanged: if (!moving && !scrollAnimation.running) Qt.callLater(keepInBounds)
        onHeightChanged: Qt.callLater(keepInBounds)
        NumberAnimation on contentY {
            id: scrollAnimation
            running: false
            onFinished: Qt.callLater(list.keepInBounds)
            duration: Theme.duration(200)
            easing.type: Easing.OutCubic
        }
    }

    // The queue strip and the input bar.
    Column {
        id: inputBar
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        x: Theme.pagePadding
        width: parent.width - 2 * Theme.pagePadding
        spacing: 8
        Rectangle {
            objectName: "orvoQueue"
            visible: chat.vm.queue.length > 0
            width: parent.width
            height: visible ? queueColumn.implicitHeight + 16 : 0
            radius: Theme.radiusSmall
            color: Theme.surfaceRaised
            border.color: Theme.border
            Column {
                id: queueColumn
                x: 12
                y: 8
                width: parent.width - 24
                spacing: 4
                Text {
                    text: "Queued · " + chat.vm.queue.length
                    color: Theme.textMuted
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fontSizeCaption
                    font.weight: Font.DemiBold
                }
                Repeater {
                    model: chat.vm.queue
                    delegate: Item {
                        required property string modelData
                        required property int index
                        width: queueColumn.width
                        height: Math.max(queuedText.implicitHeight, removeButton.height)
                        Text {
                            id: queuedText
                            anchors.left: parent.left
                            anchors.right: removeButton.left
                            anchors.rightMargin: 8
                            anchors.verticalCenter: parent.verticalCenter
                            text: modelData
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                            horizontalAlignment: Text.AlignLeft
                            color: Theme.text
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.fontSizeLabel
                        }
                        VButton {
                            id: removeButton
                            objectName: "orvoRemoveQueued"
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            height: 28
                            kind: "ghost"
                            text: Strings.tr("remove")
                            onClicked: chat.vm.removeQueued(index)
                        }
                    }
                }
            }
        }
        Row {
            width: parent.width
            spacing: 8
            VTextField {
                id: input
                objectName: "orvoInput"
                width: parent.width - sendButton.width - 8
                height: 46
                placeholderText: chat.vm.inputHint
                onTextChanged: chat.vm.inputText = text
                onAccepted: chat.vm.send()
            }
            VIconButton {
                id: sendButton
                objectName: "orvoSend"
                anchors.verticalCenter: input.verticalCenter
                iconName: chat.vm.sending ? "playlist_add" : "send"
                iconColor: Theme.accent
                tooltip: chat.vm.inputHint
                onClicked: chat.vm.send()
            }
        }
    }

    OrvoHistoryDrawer {
        id: drawer
        anchors.fill: parent
        vm: chat.vm
        onDeleteRequested: (id) => {
            const sheet = deleteSheet.get()
            sheet.conversationId = id
            sheet.message = chat.vm.deletePrompt(id)
            sheet.open()
        }
    }

    // Built when first asked.
    LazyPopup {
        id: deleteSheet
        host: chat
        VSheet {
            id: confirmSheet
            objectName: "orvoDeleteSheet"
            property string conversationId
            title: Strings.tr("delete_chat")
            cancelLabel: Strings.tr("cancel")
            confirmLabel: Strings.tr("delete")
            destructive: true
            onConfirmed: chat.vm.deleteConversation(confirmSheet.conversationId)
        }
    }
}
