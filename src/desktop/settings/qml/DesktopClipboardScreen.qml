import QtQuick
import Velstrom.Ui
import Velstrom.Settings

// The clipboard page: the phone-sync switch and what this PC's clipboard holds.
Rectangle {
    id: page
    objectName: "clipboardPage"
    property var navItem
    readonly property var vm: ClipboardPage
    color: Theme.pageBackground

    onVisibleChanged: if (visible) vm.refresh()
    Component.onCompleted: if (visible) vm.refresh()

    VPageFrame {
        anchors.fill: parent
        color: "transparent"
        title: Strings.tr("clipboard")
        refreshAction: () => page.vm.refresh()

        Column {
            width: Math.min(720, parent.width)
            spacing: 14

            VCard {
                width: parent.width
                height: syncColumn.implicitHeight + 2 * padding
                Column {
                    id: syncColumn
                    width: parent.width
                    spacing: 4
                    VSwitch {
                        objectName: "clipboardSyncSwitch"
                        width: parent.width
                        title: Strings.tr("clipboard_sync")
                        subtitle: page.vm.syncEnabled ? "Phone ↔ this device clipboard is on" : "Clipboard sync is off"
                        checked: page.vm.syncEnabled
                        onClicked: {
                            page.vm.setSyncEnabled(checked)
                            checked = Qt.binding(() => page.vm.syncEnabled)
                        }
                    }
                }
            }
            VCard {
                width: parent.width
                height: deviceColumn.implicitHeight + 2 * padding
                Column {
                    id: deviceColumn
                    width: parent.width
                    spacing: 10
                    Row {
                        spacing: 10
                        Icon { name: "content_paste"; size: 20; color: Theme.accent; anchors.verticalCenter: parent.verticalCenter }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: Strings.tr("this_device")
                            color: Theme.text
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.fontSizeHeading
                            font.weight: Font.DemiBold
                        }
                    }
                    Text {
                        objectName: "clipboardContent"
                        width: parent.width
                        horizontalAlignment: Text.AlignLeft
                        text: page.vm.content.length > 0 ? page.vm.content : "Empty"
                        textFormat: Text.PlainText
                        maximumLineCount: 6
                        elide: Text.ElideRight
                        wrapMode: Text.Wrap
                        color: page.vm.content.length > 0 ? Theme.text : Theme.textFaint
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fontSizeBody
                        lineHeight: 1.2
                    }
                }
            }
        }
    }
}
