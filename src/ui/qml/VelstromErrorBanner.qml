import QtQuick
import Velstrom.Ui

// An inline panel for one error: title, what to do, and the support code to copy.
// `error` is a map with code, title, action and technical (VelstromError::toVariantMap).
Rectangle {
    id: banner

    property var error: ({})
    readonly property string code: error.code ?? ""
    readonly property string technical: error.technical ?? ""

    implicitHeight: column.implicitHeight + 28
    radius: Theme.radius
    color: Theme.dark ? "#1F1315" : "#FDF0F0"
    border.color: Qt.rgba(0.90, 0.28, 0.30, 0.45)
    border.width: 1

    Column {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 14
        spacing: 6

        Row {
            width: parent.width
            spacing: 10

            Text {
                id: icon
                text: "\ue000"
                font.family: "Material Icons"
                font.pixelSize: 20
                color: Theme.danger
            }

            Text {
                width: parent.width - icon.width - parent.spacing
                text: banner.error.title ?? ""
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSizeBody + 1
                font.weight: Font.Bold
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
            }
        }

        Text {
            width: parent.width
            leftPadding: icon.width + 10
            text: banner.error.action ?? ""
            color: Theme.textMuted
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeBody - 1
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
        }

        Item { width: 1; height: 4 }

        Rectangle {
            id: strip
            objectName: "copy_code_strip"
            x: icon.width + 10
            width: stripRow.implicitWidth + 20
            height: 32
            radius: 8
            color: stripArea.containsMouse ? Qt.rgba(1, 1, 1, 0.10) : Qt.rgba(1, 1, 1, 0.05)
            border.color: Theme.border

            Row {
                id: stripRow
                anchors.centerIn: parent
                spacing: 8

                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: banner.code
                    color: Theme.text
                    font.family: "Noto Sans Mono"
                    font.pixelSize: Theme.fontSizeBody - 1
                    font.weight: Font.DemiBold
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "\ue14d"
                    font.family: "Material Icons"
                    font.pixelSize: 16
                    color: Theme.accent
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: Strings.tr("copy")
                    color: Theme.accent
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fontSizeBody - 1
                }
            }

            MouseArea {
                id: stripArea
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: VelstromToast.copySupportText(banner.code, banner.technical)
            }
        }

        Text {
            width: parent.width
            leftPadding: icon.width + 10
            text: Strings.tr("tap_code_to_copy_for_support")
            color: Theme.textMuted
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeBody - 2
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
        }
    }
}
