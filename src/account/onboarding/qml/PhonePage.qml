import QtQuick
import Velstrom.Ui

// Page 4: pair a phone with the code the PC agent issues, or see that one is linked.
Item {
    id: page

    property var flow
    property bool current: false
    readonly property bool paired: flow ? flow.phonePaired : false

    Column {
        width: Math.min(page.width - 64, 560)
        anchors.centerIn: parent
        spacing: 24

        Rectangle {
            objectName: "phoneHero"
            width: 84
            height: 84
            radius: 42
            color: page.paired ? Qt.rgba(0.24, 0.73, 0.43, 0.16) : Theme.accentSoft
            border.color: page.paired ? Qt.rgba(0.24, 0.73, 0.43, 0.45) : Qt.rgba(0.831, 0.663, 0.302, 0.4)
            Icon {
                anchors.centerIn: parent
                name: page.paired ? "check_circle" : "smartphone"
                size: 40
                color: page.paired ? Theme.online : Theme.accent
            }
        }

        OnboardingPageHeader {
            width: parent.width
            badge: Strings.tr("step_4_your_phone")
            title: Strings.tr(page.paired ? "phone_connected" : "connect_your_phone")
            body: Strings.tr(page.paired ? "phone_paired_desktop_body" : "phone_pair_desktop_body")
        }

        Row {
            visible: page.paired
            spacing: 8
            Icon {
                name: "link"
                size: 20
                color: Theme.online
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                text: Strings.tr("phone_linked")
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSizeBody + 1
                font.weight: Font.DemiBold
                anchors.verticalCenter: parent.verticalCenter
            }
        }

        Rectangle {
            id: codeBox
            objectName: "codeBox"
            visible: !page.paired
            width: parent.width
            height: 132
            radius: Theme.radiusLarge
            color: Theme.surface
            border.color: Theme.border

            Spinner {
                anchors.centerIn: parent
                visible: !!page.flow && page.flow.loadingCode
                running: visible
                size: 32
            }

            Item {
                anchors.fill: parent
                anchors.margins: 20
                visible: !!page.flow && !page.flow.loadingCode && page.flow.hasPairingCode

                Column {
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8
                    Text {
                        objectName: "pairingCode"
                        text: page.flow ? page.flow.pairingCode.split("").join(" ") : ""
                        color: Theme.text
                        font.family: "Noto Sans Mono"
                        font.pixelSize: 38
                        font.weight: Font.Bold
                        font.letterSpacing: 2
                    }
                    Row {
                        spacing: 6
                        Icon {
                            name: "timer"
                            size: 16
                            color: Theme.success
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        Text {
                            text: page.flow ? Strings.tr("expires_in", { time: page.flow.pairingCountdown }) : ""
                            color: Theme.textMuted
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.fontSizeLabel
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                }
                VButton {
                    objectName: "copyCodeButton"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    kind: "secondary"
                    iconName: "content_copy"
                    text: Strings.tr("copy_code")
                    onClicked: page.flow.copyCode()
                }
            }

            Text {
                anchors.fill: parent
                anchors.margins: 24
                visible: !!page.flow && !page.flow.loadingCode && !page.flow.hasPairingCode
                text: Strings.tr("start_velstrom_on_this_pc_to_generate_a_70518204")
                color: Theme.textMuted
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSizeBody
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }
    }
}
