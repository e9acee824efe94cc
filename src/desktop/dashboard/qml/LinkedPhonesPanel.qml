import QtQuick
import Velstrom.Ui

// The first linked phone with its shortcuts, or the pairing hint.
DashCard {
    id: panel
    property var phones: []
    signal navigate(string destination)
    title: Strings.tr("dh_connected_devices")

    Column {
        anchors.fill: parent
        spacing: 8
        visible: panel.phones.length > 0
        Row {
            spacing: 10
            width: parent.width
            Rectangle {
                width: 36; height: 36; radius: 10
                color: Theme.accentSoft
                Icon { anchors.centerIn: parent; name: "smartphone"; size: 20; color: Theme.accent }
            }
            Column {
                width: parent.width - 46
                Text {
                    width: parent.width
                    text: panel.phones.length > 0 ? (panel.phones[0].name || "") : ""
                    elide: Text.ElideRight
                    color: Theme.text
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fontSizeBody
                    font.weight: Font.DemiBold
                }
                Row {
                    spacing: 6
                    readonly property bool online: panel.phones.length > 0 && panel.phones[0].online === true
                    Rectangle { anchors.verticalCenter: parent.verticalCenter; width: 7; height: 7; radius: 3.5; color: parent.online ? Theme.online : Theme.offline }
                    Text { text: Strings.tr(parent.online ? "online" : "offline"); color: Theme.textMuted; font.family: Theme.fontFamily; font.pixelSize: Theme.fontSizeCaption }
                }
            }
        }
        Row {
            spacing: 6
            width: parent.width
            VButton { kind: "secondary"; height: 30; width: (parent.width - 6) / 2; iconName: "content_paste"; text: Strings.tr("nav_clipboard"); onClicked: panel.navigate("clipboard") }
            VButton { kind: "secondary"; height: 30; width: (parent.width - 6) / 2; iconName: "send"; text: Strings.tr("nav_send_files"); onClicked: panel.navigate("transfers") }
        }
        VButton {
            visible: panel.phones.length > 1
            kind: "ghost"; height: 28
            text: "View " + (panel.phones.length - 1) + " more"
            onClicked: panel.navigate("devices")
        }
    }
    Column {
        anchors.centerIn: parent
        spacing: 8
        visible: panel.phones.length === 0
        Icon { anchors.horizontalCenter: parent.horizontalCenter; name: "phonelink"; size: 28; color: Theme.textFaint }
        Text { anchors.horizontalCenter: parent.horizontalCenter; text: Strings.tr("no_linked_phones_yet"); color: Theme.textMuted; font.family: Theme.fontFamily; font.pixelSize: Theme.fontSizeLabel }
        VButton { anchors.horizontalCenter: parent.horizontalCenter; kind: "ghost"; height: 30; text: Strings.tr("pair_a_phone"); onClicked: panel.navigate("devices") }
    }
}
