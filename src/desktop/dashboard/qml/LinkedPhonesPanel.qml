import QtQuick
import Velstrom.Ui

// The first linked phone with its shortcuts, or the pairing hint. When the
// last read of the phones failed, the last list stays with a warning mark in
// the heading; without any list the panel shows the failure and a retry.
DashCard {
    id: panel
    property var phones: []
    property var error: ({})
    readonly property bool failed: (error.title ?? "").length > 0
    signal navigate(string destination)
    signal retry()
    title: Strings.tr("dh_connected_devices")
    trailing: Component {
        Row {
            objectName: "phonesStale"
            visible: panel.failed && panel.phones.length > 0
            spacing: 4
            Icon { anchors.verticalCenter: parent.verticalCenter; name: "sync_problem"; size: 15; color: Theme.warning }
            VIconButton {
                anchors.verticalCenter: parent.verticalCenter
                width: 24; height: 24; iconSize: 15
                iconName: "refresh"
                tooltip: panel.error.title ?? ""
                onClicked: panel.retry()
            }
        }
    }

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
            // Narrow panels keep the symbol alone rather than a clipped label.
            VButton { kind: "secondary"; height: 30; width: Math.floor((parent.width - 6) / 2); iconName: width >= 150 || width < 96 ? "content_paste" : ""; text: width >= 96 ? Strings.tr("nav_clipboard") : ""; onClicked: panel.navigate("clipboard") }
            VButton { kind: "secondary"; height: 30; width: Math.floor((parent.width - 6) / 2); iconName: width >= 150 || width < 96 ? "send" : ""; text: width >= 96 ? Strings.tr("nav_send_files") : ""; onClicked: panel.navigate("transfers") }
        }
        VButton {
            visible: panel.phones.length > 1
            kind: "ghost"; height: 28
            text: "View " + (panel.phones.length - 1) + " more"
            onClicked: panel.navigate("devices")
        }
    }
    Column {
        objectName: "phonesError"
        anchors.centerIn: parent
        width: parent.width
        spacing: 6
        visible: panel.phones.length === 0 && panel.failed
        Icon { anchors.horizontalCenter: parent.horizontalCenter; name: "sync_problem"; size: 26; color: Theme.warning }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: panel.error.title ?? ""
            wrapMode: Text.Wrap; maximumLineCount: 2; elide: Text.ElideRight
            color: Theme.textMuted; font.family: Theme.fontFamily; font.pixelSize: Theme.fontSizeLabel
        }
        VButton { anchors.horizontalCenter: parent.horizontalCenter; kind: "ghost"; height: 30; text: Strings.tr("retry"); onClicked: panel.retry() }
    }
    Column {
        anchors.centerIn: parent
        spacing: 8
        visible: panel.phones.length === 0 && !panel.failed
        Icon { anchors.horizontalCenter: parent.horizontalCenter; name: "phonelink"; size: 28; color: Theme.textFaint }
        Text { anchors.horizontalCenter: parent.horizontalCenter; text: Strings.tr("no_linked_phones_yet"); color: Theme.textMuted; font.family: Theme.fontFamily; font.pixelSize: Theme.fontSizeLabel }
        VButton { anchors.horizontalCenter: parent.horizontalCenter; width: Math.min(implicitWidth, panel.width - 28); kind: "ghost"; height: 30; text: Strings.tr("pair_a_phone"); onClicked: panel.navigate("devices") }
    }
}
