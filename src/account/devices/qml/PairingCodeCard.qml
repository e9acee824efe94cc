import QtQuick
import Velstrom.Ui

// The code a phone types to pair with this PC, its countdown and the copy and refresh actions.
VCard {
    id: card
    required property var vm

    implicitHeight: content.implicitHeight + 2 * padding

    Column {
        id: content
        width: parent.width
        spacing: 16

        Item {
            width: parent.width
            height: Math.max(heading.height, 40)
            Rectangle {
                id: badge
                width: 40; height: 40; radius: 12
                color: Theme.accentSoft
                Icon { anchors.centerIn: parent; name: "phonelink_lock"; size: 22; color: Theme.accent }
            }
            Column {
                id: heading
                anchors.left: badge.right; anchors.leftMargin: 12
                anchors.right: refreshButton.left; anchors.rightMargin: 8
                spacing: 2
                Text {
                    width: parent.width
                    text: Strings.tr("connect_code")
                    horizontalAlignment: Text.AlignLeft
                    elide: Text.ElideRight
                    color: Theme.text
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fontSizeHeading
                    font.weight: Font.DemiBold
                }
                Text {
                    width: parent.width
                    text: Strings.tr("on_your_phone_velstrom_devices_enter_this_code")
                    horizontalAlignment: Text.AlignLeft
                    wrapMode: Text.WordWrap
                    color: Theme.textMuted
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fontSizeLabel
                }
            }
            VIconButton {
                id: refreshButton
                objectName: "refreshCodeButton"
                anchors.right: parent.right
                anchors.top: parent.top
                iconName: "refresh"
                tooltip: Strings.tr("refresh_code")
                enabled: !card.vm.refreshingCode
                opacity: enabled ? 1 : 0.0
                onClicked: card.vm.requestCodeRefresh()
            }
            Spinner {
                anchors.centerIn: refreshButton
                size: 22
                visible: card.vm.refreshingCode
                running: visible
            }
        }

        Rectangle {
            width: parent.width
            height: 84
            radius: Theme.radius
            color: Theme.surfaceRaised
            border.color: Theme.border
            Text {
                objectName: "pairingCodeText"
                anchors.fill: parent
                anchors.leftMargin: 12; anchors.rightMargin: 12
                text: card.vm.displayedCode
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 16
                color: card.vm.codeExpired ? Theme.textFaint : Theme.text
                font.family: "Noto Sans Mono"
                font.pixelSize: 30
                font.weight: Font.Bold
                Behavior on color { ColorAnimation { duration: Theme.duration(Theme.durationShort) } }
            }
        }

        Item {
            width: parent.width
            height: copyButton.height
            Row {
                anchors.left: parent.left
                anchors.right: copyButton.left; anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                clip: true
                Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: card.vm.codeExpired ? "timer_off" : "timer"
                    size: 18
                    color: card.vm.codeExpired ? Theme.danger : Theme.success
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: card.vm.statusText
                    color: card.vm.codeExpired ? Theme.danger : Theme.textMuted
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fontSizeLabel
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: text.length > 0
                    text: card.vm.pcIdText
                    color: Theme.textFaint
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fontSizeCaption
                }
            }
            VButton {
                id: copyButton
                objectName: "copyCodeButton"
                anchors.right: parent.right
                kind: "secondary"
                height: 34
                iconName: "content_copy"
                text: Strings.tr("copy")
                enabled: card.vm.copyEnabled
                onClicked: card.vm.copyCode()
            }
        }
    }
}
