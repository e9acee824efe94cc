import QtQuick
import Velstrom.Ui

// The welcome panel of a new chat: the mascot, a title and a line of help.
Column {
    spacing: 10
    topPadding: 24
    OrvoMascot {
        anchors.horizontalCenter: parent.horizontalCenter
    }
    Text {
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: Strings.tr("orvo_empty_title")
        color: Theme.text
        wrapMode: Text.Wrap
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontSizeHeading + 3
        font.weight: Font.DemiBold
    }
    Text {
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: Strings.tr("orvo_empty_body")
        color: Theme.textMuted
        wrapMode: Text.Wrap
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontSizeBody
    }
}
