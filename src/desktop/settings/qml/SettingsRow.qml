import QtQuick
import QtQuick.Controls.Basic as Basic
import Velstrom.Ui

// One row of a settings card: icon, title and subtitle, and on the right a
// spinner while busy, a trailing text, or a chevron when it can be pressed.
Basic.AbstractButton {
    id: row

    property string iconName
    property color iconColor: Theme.accent
    property string title
    property string subtitle
    property string trailingText
    property bool busy: false
    property bool chevron: true
    property Component trailing: null

    hoverEnabled: true
    implicitHeight: Math.max(52, labels.implicitHeight + 16)
    implicitWidth: 320
    opacity: enabled || busy ? 1 : 0.45

    background: Rectangle {
        radius: Theme.radiusSmall
        color: row.hovered && row.enabled ? Theme.surfaceHover : "transparent"
    }

    contentItem: Item {
        Icon {
            id: leading
            visible: row.iconName.length > 0
            anchors.left: parent.left
            anchors.leftMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            name: row.iconName
            size: 20
            color: row.iconColor
        }
        Column {
            id: labels
            anchors.left: leading.visible ? leading.right : parent.left
            anchors.leftMargin: leading.visible ? 14 : 6
            anchors.right: end.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignLeft
                text: row.title
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSizeBody
                font.weight: Font.Medium
                elide: Text.ElideRight
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignLeft
                text: row.subtitle
                visible: text.length > 0
                color: Theme.textMuted
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSizeCaption
                wrapMode: Text.WordWrap
            }
        }
        Item {
            id: end
            anchors.right: parent.right
            anchors.rightMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            width: row.busy ? 20 : row.trailing !== null ? trailingLoader.implicitWidth : textRow.implicitWidth
            height: 32
            Spinner {
                anchors.right: parent.right
                visible: row.busy
                running: visible
                size: 20
                anchors.verticalCenter: parent.verticalCenter
            }
            Loader {
                id: trailingLoader
                anchors.right: parent.right
                visible: !row.busy
                anchors.verticalCenter: parent.verticalCenter
                sourceComponent: row.trailing
                active: row.trailing !== null
            }
            Row {
                id: textRow
                anchors.right: parent.right
                visible: !row.busy && row.trailing === null
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: row.trailingText.length > 0
                    text: row.trailingText
                    color: Theme.textMuted
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fontSizeBody
                }
                Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: row.chevron
                    name: "chevron_right"
                    size: 20
                    color: Theme.textFaint
                }
            }
        }
    }
}
