import QtQuick
import QtQuick.Controls.Basic as Basic
import Velstrom.Ui
import Velstrom.Transfers

// The received tab: files from the phone (the agent's history) and from
// friends and QR sessions. It reloads the phone's files while shown.
Item {
    id: panel
    objectName: "receivedFilesPanel"
    property bool shown: false
    readonly property var vm: ReceivedFilesModel

    onShownChanged: shown ? vm.open() : vm.close()
    Component.onCompleted: if (shown) vm.open()

    component Heading: Text {
        topPadding: 6
        color: Theme.textMuted
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontSizeCaption
        font.weight: Font.DemiBold
    }

    Text {
        objectName: "receivedEmpty"
        anchors.centerIn: parent
        width: parent.width - 40
        visible: panel.vm.empty
        text: "Files sent from your phone appear here.\nFriend and QR files show below when shared."
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        color: Theme.textMuted
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontSizeBody
        lineHeight: 1.3
    }

    Basic.ScrollView {
        id: scroll
        anchors.fill: parent
        visible: !panel.vm.empty
        contentWidth: availableWidth
        clip: true

        Column {
            width: scroll.availableWidth
            spacing: 8

            Heading {
                visible: panel.vm.phoneFiles.count > 0
                text: Strings.tr("from_phone")
            }
            Repeater {
                model: panel.vm.phoneFiles
                delegate: ReceivedFileRow {
                    id: phoneRow
                    width: scroll.availableWidth
                    iconName: "smartphone"
                    done: true
                    canDownload: false
                    onOpenFileRequested: panel.vm.openFile(phoneRow.path)
                    onOpenFolderRequested: panel.vm.openFolder(phoneRow.path)
                }
            }
            Heading {
                visible: panel.vm.friendFiles.count > 0
                text: Strings.tr("from_friends_qr")
            }
            Repeater {
                model: panel.vm.friendFiles
                delegate: ReceivedFileRow {
                    id: friendRow
                    width: scroll.availableWidth
                    onDownloadRequested: panel.vm.requestDownload(friendRow.rowId)
                    onOpenFileRequested: panel.vm.openFile(friendRow.path)
                    onOpenFolderRequested: panel.vm.openFolder(friendRow.path)
                }
            }
        }
    }
}
