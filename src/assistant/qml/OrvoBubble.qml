import QtQuick
import Velstrom.Ui

// One message: the user's on the right, Orvo's on the left as Markdown with
// its sources as links. The last question can be held to take it back.
Item {
    id: bubble
    property var message
    property int position: 0
    property bool sending: false
    signal editRequested()
    signal linkActivated(string url)

    readonly property bool isUser: message.isUser
    readonly property real maxWidth: width * 0.82
    height: card.height + (hint.visible ? hint.height + 4 : 0)

    opacity: 0
    transform: Translate { id: slide; y: 12 }
    Component.onCompleted: entrance.start()
    SequentialAnimation {
        id: entrance
        PauseAnimation { duration: Theme.duration(30 * Math.min(bubble.position, 6)) }
        ParallelAnimation {
            NumberAnimation { target: bubble; property: "opacity"; to: 1; duration: Theme.duration(220); easing.type: Easing.OutCubic }
            NumberAnimation { target: slide; property: "y"; to: 0; duration: Theme.duration(220); easing.type: Easing.OutCubic }
        }
    }

    Rectangle {
        id: card
        objectName: bubble.isUser ? "orvoUserBubble" : "orvoReplyBubble"
        x: bubble.isUser ? bubble.width - width - Theme.pagePadding : Theme.pagePadding
        width: Math.min(bubble.maxWidth - Theme.pagePadding, body.implicitWidth + 28)
        height: body.height + 20
        radius: Theme.radius
        color: bubble.isUser ? Theme.accentSoft : Theme.surface
        border.color: bubble.isUser ? "transparent" : Theme.border
        Text {
            id: body
            x: 14
            y: 10
            width: Math.min(implicitWidth, bubble.maxWidth - Theme.pagePadding - 28)
            text: bubble.isUser ? bubble.message.text : bubble.message.rich
            textFormat: bubble.isUser ? Text.PlainText : Text.RichText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeBody
            onLinkActivated: (link) => bubble.linkActivated(link)
            HoverHandler {
                cursorShape: body.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.ArrowCursor
            }
        }
        MouseArea {
            anchors.fill: parent
            enabled: bubble.message.editable
            acceptedButtons: Qt.LeftButton
            propagateComposedEvents: true
            onPressAndHold: bubble.editRequested()
        }
    }
    Text {
        id: hint
        objectName: "orvoHoldToEdit"
        visible: bubble.message.editable && !bubble.sending
        anchors.top: card.bottom
        anchors.topMargin: 4
        anchors.right: card.right
        text: "Hold to edit"
        color: Theme.textFaint
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontSizeCaption
    }
}
