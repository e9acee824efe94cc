import QtQuick
import QtQuick.Controls.Basic as Basic
import Velstrom.Ui
import Velstrom.Transfers

// The transfers page: the send tab (target, details, send card, recent rows)
// and the received tab. Files dropped from the file manager are sent to the
// current target.
VPageFrame {
    id: page
    objectName: "transfersPage"
    property var navItem
    readonly property var vm: TransfersPageModel

    title: Strings.tr("nav_send_files")
    refreshAction: function() { page.vm.refresh() }
    trailing: Component {
        VSegmented {
            objectName: "transfersTabs"
            value: TransfersPageModel.tab
            options: [
                { value: "send", label: Strings.tr("send") },
                { value: "received", label: Strings.tr("received") }
            ]
            onActivated: value => TransfersPageModel.tab = value
        }
    }

    onEnabledChanged: enabled ? vm.open() : vm.close()
    Component.onCompleted: if (enabled) vm.open()

    Basic.ScrollView {
        id: sendTab
        anchors.fill: parent
        visible: page.vm.tab === "send"
        contentWidth: availableWidth
        clip: true

        Column {
            width: sendTab.availableWidth
            spacing: 16

            SendTargetPanel {
                width: parent.width
                vm: page.vm
            }

            VCard {
                id: sendCard
                objectName: "sendCard"
                width: parent.width
                height: cardColumn.implicitHeight + 2 * padding

                Column {
                    id: cardColumn
                    width: parent.width
                    spacing: 10

                    Text {
                        text: Strings.tr("send_files")
                        color: Theme.text
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fontSizeHeading
                        font.weight: Font.DemiBold
                    }
                    Text {
                        width: parent.width
                        text: Strings.tr("pick_one_or_more_files_they_download_aut_6c6ba67d")
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignLeft
                        color: Theme.textMuted
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fontSizeLabel
                    }
                    Row {
                        spacing: 12
                        VButton {
                            objectName: "chooseFilesButton"
                            enabled: !page.vm.sending
                            iconName: page.vm.sending ? "" : "upload"
                            text: page.vm.sending ? Strings.tr("sending_ellipsis") : Strings.tr("choose_files")
                            onClicked: page.vm.requestPickAndSend()
                        }
                        Spinner {
                            anchors.verticalCenter: parent.verticalCenter
                            visible: page.vm.sending
                            running: visible
                            size: 22
                        }
                    }

                    Text {
                        visible: recentList.count > 0
                        topPadding: 6
                        text: Strings.tr("recent")
                        color: Theme.textMuted
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fontSizeCaption
                        font.weight: Font.DemiBold
                    }
                    Column {
                        width: parent.width
                        spacing: 6
                        Repeater {
                            id: recentList
                            objectName: "recentRows"
                            model: page.vm.recent
                            delegate: RecentSendRow {
                                id: sendRow
                                width: cardColumn.width
                                onCancelRequested: page.vm.recent.cancel(sendRow.index)
                            }
                        }
                    }
                }
            }
        }
    }

    ReceivedFilesPanel {
        anchors.fill: parent
        visible: page.vm.tab === "received"
        shown: visible && page.enabled
    }

    // Files dragged in from the file manager.
    DropArea {
        id: drop
        anchors.fill: parent
        enabled: page.vm.tab === "send" && !page.vm.sending
        onDropped: d => {
            if (d.hasUrls) {
                page.vm.requestSendDropped(d.urls)
                d.acceptProposedAction()
            }
        }
    }
    Rectangle {
        anchors.fill: parent
        visible: drop.containsDrag
        radius: Theme.radiusLarge
        color: Theme.accentSoft
        border.color: Theme.accent
        border.width: 2
        Icon {
            anchors.centerIn: parent
            name: "file_upload"
            size: 48
            color: Theme.accent
        }
    }
}
