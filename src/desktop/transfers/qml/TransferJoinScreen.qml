import QtQuick
import QtQuick.Controls.Basic as Basic
import Velstrom.Ui
import Velstrom.Transfers

// The receiver's screen for a transfer link: joins the session, then lists
// the incoming files with a download button each.
Rectangle {
    id: screen
    objectName: "transferJoinScreen"
    property string code
    readonly property var vm: TransferJoinModel
    color: Theme.pageBackground

    onCodeChanged: if (code.length > 0) vm.open(code)
    Component.onCompleted: if (code.length > 0) vm.open(code)
    Component.onDestruction: vm.close()

    Column {
        id: header
        x: Theme.pagePadding
        y: Theme.pageHeaderTop + 8
        width: Math.min(parent.width - 2 * Theme.pagePadding, 640)
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 14

        Item {
            width: parent.width
            height: Theme.pageHeaderHeight
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: Strings.tr("receive_file")
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSizeTitle + 2
                font.weight: Font.DemiBold
            }
            VButton {
                objectName: "joinDoneButton"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                kind: "secondary"
                text: Strings.tr("done")
                onClicked: screen.vm.finish()
            }
        }

        // Joining.
        Row {
            visible: screen.vm.state === "joining" || screen.vm.state === "idle"
            spacing: 12
            Spinner { size: 22; running: parent.visible }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: Strings.tr("joining_transfer_session")
                color: Theme.textMuted
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSizeBody
            }
        }

        // Failed.
        Column {
            visible: screen.vm.state === "failed"
            width: parent.width
            spacing: 12
            Icon {
                name: "error_outline"
                size: 40
                color: Theme.danger
            }
            VelstromErrorBanner {
                objectName: "joinErrorBanner"
                width: parent.width
                visible: screen.vm.errorText.length > 0
                error: ({ code: "VL-GEN-001", title: screen.vm.errorText, action: "Check the code and try again." })
            }
            Text {
                visible: screen.vm.errorText.length === 0
                text: Strings.tr("could_not_join")
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSizeBody
            }
            VButton {
                objectName: "joinRetryButton"
                text: Strings.tr("try_again")
                onClicked: screen.vm.requestJoin()
            }
        }

        // Joined.
        Column {
            visible: screen.vm.state === "joined"
            width: parent.width
            spacing: 6
            Row {
                spacing: 10
                Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "check_circle"
                    size: 28
                    color: Theme.success
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: Strings.tr("connected")
                    color: Theme.text
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fontSizeHeading
                    font.weight: Font.DemiBold
                }
            }
            Text {
                text: Strings.tr("code_label", { code: screen.vm.code })
                color: Theme.textMuted
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSizeBody
            }
            Text {
                width: parent.width
                text: Strings.tr("waiting_for_the_sender_to_pick_files_dow_3ade9896")
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
                color: Theme.textMuted
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSizeLabel
            }
        }
    }

    Basic.ScrollView {
        id: list
        visible: screen.vm.state === "joined"
        anchors.top: header.bottom
        anchors.topMargin: 16
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        width: header.width
        anchors.horizontalCenter: parent.horizontalCenter
        contentWidth: availableWidth
        clip: true

        Column {
            width: list.availableWidth
            spacing: 8
            Text {
                visible: screen.vm.files.count === 0
                topPadding: 20
                text: Strings.tr("no_files_yet")
                color: Theme.textFaint
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSizeBody
            }
            Repeater {
                model: screen.vm.files
                delegate: ReceivedFileRow {
                    id: incomingRow
                    width: list.availableWidth
                    onDownloadRequested: screen.vm.requestDownload(incomingRow.rowId)
                }
            }
        }
    }
}
