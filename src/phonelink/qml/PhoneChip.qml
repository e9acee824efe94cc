import QtQuick
import Velstrom.Ui

// A small choice chip: highlighted when chosen.
Rectangle {
    id: chip
    property string label
    property bool chosen: false
    signal clicked()

    implicitWidth: chipText.implicitWidth + 28
    implicitHeight: 32
    radius: 16
    color: chosen ? Theme.accentSoft : (area.containsMouse ? Theme.surfaceHover : Theme.surfaceRaised)
    border.width: 1
    border.color: chosen ? Theme.accent : Theme.border

    Text {
        id: chipText
        anchors.centerIn: parent
        text: chip.label
        color: chip.chosen ? Theme.accent : Theme.text
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontSizeLabel
        font.weight: chip.chosen ? Font.DemiBold : Font.Normal
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: chip.clicked()
    }
}
