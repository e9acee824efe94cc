import QtQuick
import Velstrom.Ui
import Velstrom.Settings

// The three alert cards: this PC, the connection, and a test. Shown on the
// alerts page and inside the settings page.
Column {
    id: cards
    objectName: "alertCards"
    readonly property var vm: AlertSettings

    spacing: 14
    Component.onCompleted: vm.load()

    VCard {
        width: parent.width
        height: thisPc.implicitHeight + 2 * padding
        Column {
            id: thisPc
            width: parent.width
            spacing: 6
            Text {
                text: "This PC"
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSizeHeading
                font.weight: Font.DemiBold
                bottomPadding: 4
            }
            VSwitch {
                objectName: "tempWarningSwitch"
                width: parent.width
                title: Strings.tr("temperature_warning")
                subtitle: "Toast when CPU/GPU exceeds " + cards.vm.threshold + "°"
                checked: cards.vm.tempWarning
                onClicked: {
                    cards.vm.setTempWarning(checked)
                    checked = Qt.binding(() => cards.vm.tempWarning)
                }
            }
            SettingsRow {
                objectName: "thresholdRow"
                width: parent.width
                iconName: "thermostat"
                title: Strings.tr("change_threshold")
                trailingText: cards.vm.threshold + "°"
                onClicked: thresholdDialog.open()
            }
        }
    }
    VCard {
        width: parent.width
        height: connection.implicitHeight + 2 * padding
        Column {
            id: connection
            width: parent.width
            spacing: 6
            Text {
                text: "Connection"
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSizeHeading
                font.weight: Font.DemiBold
                bottomPadding: 4
            }
            VSwitch {
                objectName: "agentAlertsSwitch"
                width: parent.width
                title: Strings.tr("desktop_app_offline")
                subtitle: Strings.tr("notify_if_velstrom_stops_responding_on_this_pc")
                checked: cards.vm.agentAlerts
                onClicked: {
                    cards.vm.setAgentAlerts(checked)
                    checked = Qt.binding(() => cards.vm.agentAlerts)
                }
            }
            VSwitch {
                objectName: "relayAlertsSwitch"
                width: parent.width
                title: Strings.tr("relay_unreachable")
                subtitle: Strings.tr("notify_when_phones_cannot_reach_this_pc_remotely")
                checked: cards.vm.relayAlerts
                onClicked: {
                    cards.vm.setRelayAlerts(checked)
                    checked = Qt.binding(() => cards.vm.relayAlerts)
                }
            }
        }
    }
    VCard {
        width: parent.width
        height: test.implicitHeight + 2 * padding
        Column {
            id: test
            width: parent.width
            spacing: 6
            Text {
                text: "Test"
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSizeHeading
                font.weight: Font.DemiBold
                bottomPadding: 4
            }
            SettingsRow {
                objectName: "testNotificationRow"
                width: parent.width
                iconName: "notifications_active"
                title: Strings.tr("send_test_notification")
                subtitle: Strings.tr("windows_toast_in_app_confirmation")
                busy: cards.vm.testing
                enabled: !cards.vm.testing
                onClicked: cards.vm.sendTest()
            }
        }
    }

    // Built when first opened.
    LazyPopup {
        id: thresholdDialog
        host: cards
        ThresholdDialog {}
    }
}
