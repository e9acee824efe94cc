import QtQuick
import QtQuick.Controls
import Velstrom.Ui

// One toast: kind badge, message, optional action, close button.
Rectangle {
    id: card

    property string kind: "info"
    property string message
    property string actionLabel
    signal actionClicked
    signal closeClicked

    readonly property color kindColor: kind === "success" ? "#3FB950"
                                     : kind === "error" ? "#E5484D"
                                     : kind === "warning" ? "#F5A524"
                                     : Theme.accent
    readonly property string kindIcon: kind === "success" ? "\ue86c"
                                     : kind === "error" ? "\ue000"
                                     : kind === "warning" ? "\ue002"
                                     : "\ue88e"

    implicitHeight: Math.max(56, row.implicitHeight + 20)
    radius: 14
    color: Theme.dark ? "#1C1C1F" : "#FFFFFF"
    border.color: Qt.rgba(kindColor.r, kindColor.g, kindColor.b, 0.35)
    border.width: 1

    Row {
        id: row
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 14
        anchors.rightMargin: 6
        spacing: 12

        Rectangle {
            id: badge
            anchors.verticalCenter: parent.verticalCenter
            width: 30
            height: 30
            radius: 15
            color: Qt.rgba(card.kindColor.r, card.kindColor.g, card.kindColor.b, 0.18)

            Text {
                anchors.centerIn: parent
                text: card.kindIcon
                font.family: "Material Icons"
                font.pixelSize: 20
                color: card.kindColor
            }
        }

        Text {
            id: messageText
            anchors.verticalCenter: parent.verticalCenter
            width: row.width - badge.width - closeButton.width - (actionButton.visible ? actionButton.width + row.spacing : 0)
                   - row.spacing * 2
            text: card.message
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeBody
            wrapMode: Text.Wrap
            maximumLineCount: 4
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft
        }

        AbstractButton {
            id: actionButton
            anchors.verticalCenter: parent.verticalCenter
            visible: card.actionLabel.length > 0
            implicitWidth: contentItem.implicitWidth + 20
            implicitHeight: 34
            onClicked: card.actionClicked()
            background: Rectangle {
                radius: 8
                color: actionButton.hovered ? Qt.rgba(0.83, 0.66, 0.30, 0.14) : "transparent"
            }
            contentItem: Text {
                text: card.actionLabel
                color: Theme.accent
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSizeBody
                font.weight: Font.DemiBold
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }

        AbstractButton {
            id: closeButton
            anchors.verticalCenter: parent.verticalCenter
            implicitWidth: 34
            implicitHeight: 34
            onClicked: card.closeClicked()
            Accessible.name: Strings.tr("close")
            background: Rectangle {
                radius: 17
                color: closeButton.hovered ? Qt.rgba(1, 1, 1, 0.08) : "transparent"
            }
            contentItem: Text {
                text: "\ue5cd"
                font.family: "Material Icons"
                font.pixelSize: 18
                color: Theme.textMuted
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }
    }
}
