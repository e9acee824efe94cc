import QtQuick
import Velstrom.Ui

// What an empty SMS, calls or gallery list says, with its one action.
Column {
    id: empty
    property string title
    property string body
    property string actionText
    property bool actionEnabled: true
    signal actionTriggered()

    spacing: 10

    Text {
        horizontalAlignment: Text.AlignLeft
        anchors.horizontalCenter: parent.horizontalCenter
        text: empty.title
        color: Theme.text
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontSizeHeading
        font.weight: Font.DemiBold
    }
    Text {
        width: Math.min(420, empty.parent ? empty.parent.width - 40 : 420)
        anchors.horizontalCenter: parent.horizontalCenter
        text: empty.body
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        color: Theme.textMuted
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontSizeBody
        lineHeight: 1.3
    }
    VButton {
        anchors.horizontalCenter: parent.horizontalCenter
        text: empty.actionText
        enabled: empty.actionEnabled
        onClicked: empty.actionTriggered()
    }
}
