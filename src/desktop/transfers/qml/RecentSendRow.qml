import QtQuick
import Velstrom.Ui

// One recent send: an hourglass while pending, else a check; while it is
// being sent, a progress bar with bytes and speed and a cancel button.
Item {
    id: row
    required property int index
    required property string name
    required property string sizeText
    required property bool pending
    required property bool active
    required property real progress
    required property string bytesText
    required property string speedText
    signal cancelRequested()

    implicitHeight: 40 + (active ? 16 : 0)
    height: implicitHeight

    Icon {
        id: stateIcon
        x: 0
        y: 10
        name: row.pending ? "hourglass_empty" : "check_circle"
        size: 20
        color: row.pending ? Theme.textMuted : Theme.success
    }
    Column {
        x: stateIcon.width + 12
        y: 2
        width: row.width - x - (cancel.visible ? cancel.width + 8 : 0)
        spacing: 3
        Text {
            width: parent.width
            text: row.name
            maximumLineCount: 1
            elide: Text.ElideMiddle
            horizontalAlignment: Text.AlignLeft
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeBody
        }
        Text {
            width: parent.width
            text: row.active ? row.bytesText + (row.speedText.length > 0 ? "  ·  " + row.speedText : "") : row.sizeText
            horizontalAlignment: Text.AlignLeft
            color: Theme.textMuted
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeCaption
        }
        Rectangle {
            visible: row.active
            width: parent.width
            height: 4
            radius: 2
            color: Theme.surfaceRaised
            Rectangle {
                width: parent.width * Math.max(0, Math.min(1, row.progress))
                height: parent.height
                radius: 2
                color: Theme.accent
            }
        }
    }
    VIconButton {
        id: cancel
        objectName: "cancelSendButton"
        anchors.right: parent.right
        y: 4
        visible: row.active
        iconName: "close"
        tooltip: Strings.tr("cancel")
        onClicked: row.cancelRequested()
    }
}
