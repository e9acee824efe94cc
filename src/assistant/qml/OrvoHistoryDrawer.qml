import QtQuick
import Velstrom.Ui

// The history drawer over the chat: a new chat, the draft, and the stored
// conversations newest first. Holding an entry, or swiping it towards the
// start, asks to delete it; the swipe alone never removes it.
Item {
    id: drawer
    property var vm
    property bool open: false
    signal deleteRequested(string id)
    visible: open || panel.x > -panel.width

    Rectangle {
        anchors.fill: parent
        color: Theme.scrim
        opacity: drawer.open ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: Theme.durationShort } }
        MouseArea { anchors.fill: parent; onClicked: drawer.open = false }
    }

    Rectangle {
        id: panel
        objectName: "orvoDrawer"
        width: Math.min(320, drawer.width * 0.8)
        height: parent.height
        x: drawer.open ? 0 : -width
        Behavior on x { NumberAnimation { duration: Theme.durationMedium; easing.type: Easing.OutCubic } }
        color: Theme.chrome
        border.color: Theme.border

        Item {
            id: heading
            width: parent.width
            height: 60
            Text {
                x: 20
                anchors.verticalCenter: parent.verticalCenter
                text: Strings.tr("chats")
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSizeHeading
                font.weight: Font.DemiBold
            }
            VIconButton {
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                iconName: "add_comment"
                tooltip: Strings.tr("new_chat")
                onClicked: drawer.vm.newChat()
            }
        }
        Column {
            id: top
            anchors.top: heading.bottom
            width: parent.width
            DrawerRow {
                objectName: "orvoDrawerNewChat"
                iconName: "add"
                title: Strings.tr("new_chat")
                onClicked: drawer.vm.newChat()
            }
            DrawerRow {
                objectName: "orvoDrawerDraft"
                visible: drawer.vm.hasDraft
                iconName: "edit_note"
                title: Strings.tr("new_chat")
                subtitle: Strings.tr("draft")
                highlighted: true
            }
        }
        ListView {
            id: historyList
            objectName: "orvoHistoryList"
            anchors.top: top.bottom
            anchors.bottom: parent.bottom
            width: parent.width
            clip: true
            model: drawer.vm.history
            delegate: DrawerRow {
                id: row
                required property var modelData
                width: historyList.width
                title: modelData.title
                subtitle: modelData.time
                highlighted: modelData.active
                swipeToDelete: true
                onClicked: drawer.vm.openConversation(modelData.id)
                onDeleteRequested: drawer.deleteRequested(modelData.id)
            }
        }
        Text {
            visible: historyList.count === 0
            anchors.top: top.bottom
            anchors.topMargin: 16
            x: 20
            width: parent.width - 40
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
            text: Strings.tr("your_chats_appear_here_after_you_send_a_message")
            color: Theme.textMuted
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeLabel
        }
    }

    component DrawerRow: Rectangle {
        id: rowItem
        property string iconName
        property string title
        property string subtitle
        property bool highlighted: false
        property bool swipeToDelete: false
        signal clicked()
        signal deleteRequested()
        width: parent ? parent.width : 0
        height: 52
        color: highlighted ? Theme.accentSoft : mouse.containsMouse ? Theme.surfaceHover : "transparent"
        Item {
            id: content
            width: parent.width
            height: parent.height
            Behavior on x { NumberAnimation { duration: Theme.durationShort } }
            Icon {
                id: rowIcon
                visible: rowItem.iconName.length > 0
                x: 20
                anchors.verticalCenter: parent.verticalCenter
                name: rowItem.iconName
                size: 18
                color: Theme.textMuted
            }
            Column {
                anchors.left: rowIcon.visible ? rowIcon.right : parent.left
                anchors.leftMargin: rowIcon.visible ? 12 : 20
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    width: parent.width
                    text: rowItem.title
                    maximumLineCount: 1
                    elide: Text.ElideRight
                    horizontalAlignment: Text.AlignLeft
                    color: Theme.text
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fontSizeLabel
                }
                Text {
                    visible: rowItem.subtitle.length > 0
                    width: parent.width
                    text: rowItem.subtitle
                    maximumLineCount: 1
                    horizontalAlignment: Text.AlignLeft
                    color: Theme.textMuted
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fontSizeCaption
                }
            }
        }
        MouseArea {
            id: mouse
            anchors.fill: parent
            hoverEnabled: true
            property real pressX: 0
            onPressed: (event) => pressX = event.x
            onPositionChanged: (event) => {
                if (rowItem.swipeToDelete && pressed)
                    content.x = Math.min(0, event.x - pressX)
            }
            onReleased: {
                const swiped = rowItem.swipeToDelete && content.x < -rowItem.width * 0.3
                content.x = 0
                if (swiped)
                    rowItem.deleteRequested()
            }
            onClicked: if (content.x === 0) rowItem.clicked()
            onPressAndHold: if (rowItem.swipeToDelete) rowItem.deleteRequested()
        }
    }
}
