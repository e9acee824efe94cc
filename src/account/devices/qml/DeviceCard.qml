import QtQuick
import Velstrom.Ui

// One device of the account: icon, name, main label, platform, presence and actions.
Rectangle {
    id: card
    required property var device
    signal setMainRequested()
    signal removeRequested()

    implicitHeight: 72
    radius: Theme.radius
    color: Theme.surface
    border.color: card.device.isMain ? Qt.rgba(0.831, 0.663, 0.302, 0.45) : Theme.border

    Rectangle {
        id: badge
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        width: 40; height: 40; radius: 12
        color: card.device.isMobile ? Theme.accentSoft : Theme.surfaceRaised
        Icon {
            anchors.centerIn: parent
            name: card.device.deviceIcon
            size: 22
            color: card.device.isMobile ? Theme.accent : Theme.text
        }
    }
    Column {
        anchors.left: badge.right; anchors.leftMargin: 12
        anchors.right: actions.left; anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 3
        Row {
            width: parent.width
            spacing: 8
            Text {
                id: nameText
                width: Math.min(implicitWidth, parent.width - (mainLabel.visible ? mainLabel.width + 8 : 0))
                text: card.device.name
                horizontalAlignment: Text.AlignLeft
                elide: Text.ElideRight
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSizeBody
                font.weight: Font.DemiBold
            }
            Rectangle {
                id: mainLabel
                visible: card.device.isMain
                anchors.verticalCenter: nameText.verticalCenter
                width: mainText.implicitWidth + 12; height: 18; radius: 9
                color: Theme.accentSoft
                Text {
                    id: mainText
                    anchors.centerIn: parent
                    text: Strings.tr("phone_main_short")
                    color: Theme.accent
                    font.family: Theme.fontFamily
                    font.pixelSize: 10
                    font.weight: Font.Bold
                    font.letterSpacing: 0.6
                }
            }
        }
        Text {
            width: parent.width
            text: card.device.subtitle
            horizontalAlignment: Text.AlignLeft
            elide: Text.ElideRight
            color: Theme.textMuted
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeCaption
        }
    }
    Row {
        id: actions
        anchors.right: parent.right; anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10
        Row {
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: 8; height: 8; radius: 4
                color: card.device.online ? Theme.online : Theme.danger
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: card.device.statusText
                color: Theme.textMuted
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSizeCaption
            }
        }
        VButton {
            objectName: "setMainButton"
            anchors.verticalCenter: parent.verticalCenter
            visible: card.device.canSetMain
            kind: "ghost"
            height: 32
            text: Strings.tr("phone_set_main")
            onClicked: card.setMainRequested()
        }
        VIconButton {
            objectName: "removeButton"
            anchors.verticalCenter: parent.verticalCenter
            visible: card.device.canRemove
            iconName: "close"
            tooltip: Strings.tr("remove_device")
            onClicked: card.removeRequested()
        }
    }
}
