import QtQuick
import QtQuick.Controls.Basic as Basic

// An on/off switch with an optional title and subtitle on its left.
Basic.AbstractButton {
    id: control

    property string title
    property string subtitle

    checkable: true
    hoverEnabled: true
    implicitHeight: Math.max(44, labels.implicitHeight + 8)
    implicitWidth: 320
    opacity: enabled ? 1 : 0.45

    contentItem: Item {
        Column {
            id: labels
            anchors.left: parent.left
            anchors.right: track.left
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text {
                width: parent.width
                text: control.title
                visible: text.length > 0
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSizeBody
                font.weight: Font.Medium
                elide: Text.ElideRight
            }
            Text {
                width: parent.width
                text: control.subtitle
                visible: text.length > 0
                color: Theme.textMuted
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSizeCaption
                wrapMode: Text.WordWrap
            }
        }
        Rectangle {
            id: track
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: 40
            height: 22
            radius: 11
            color: control.checked ? Theme.accent : Theme.surfaceRaised
            border.width: control.checked ? 0 : 1
            border.color: Theme.borderStrong
            Behavior on color { ColorAnimation { duration: Theme.duration(Theme.durationShort) } }
            Rectangle {
                width: 16
                height: 16
                radius: 8
                y: 3
                x: control.checked ? parent.width - width - 3 : 3
                color: control.checked ? Theme.accentContent : Theme.textMuted
                Behavior on x { NumberAnimation { duration: Theme.duration(Theme.durationShort); easing.type: Easing.OutCubic } }
            }
        }
    }
}
