import QtQuick
import QtQuick.Controls.Basic as Basic

// A single-line text field with the kit's surface, focus ring and optional leading icon.
Basic.TextField {
    id: field

    property string iconName

    implicitHeight: 40
    leftPadding: iconName.length > 0 ? 40 : 14
    rightPadding: 14
    color: Theme.text
    placeholderTextColor: Theme.textFaint
    selectionColor: Theme.accentSoft
    selectedTextColor: Theme.text
    font.family: Theme.fontFamily
    font.pixelSize: Theme.fontSizeBody

    background: Rectangle {
        radius: Theme.radiusSmall + 2
        color: Theme.surfaceRaised
        border.width: field.activeFocus ? 2 : 1
        border.color: field.activeFocus ? Theme.accent : field.hovered ? Theme.borderStrong : Theme.border
        Icon {
            visible: field.iconName.length > 0
            name: field.iconName
            size: 18
            color: Theme.textMuted
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
