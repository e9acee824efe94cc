import QtQuick
import Velstrom.Ui
import Velstrom.PhoneMedia

// The calls panel: a number to dial and the phone's call log.
Item {
    id: panel
    objectName: "phoneCallsPanel"
    required property PhoneCallsModel vm

    Row {
        id: dialRow
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 10
        VTextField {
            objectName: "dialField"
            width: parent.width - callButton.width - parent.spacing
            iconName: "dialpad"
            placeholderText: Strings.tr("phone_dial_hint")
            text: panel.vm.dialText
            onTextEdited: panel.vm.dialText = text
            onAccepted: panel.vm.requestDial(panel.vm.dialText)
        }
        VButton {
            id: callButton
            objectName: "callButton"
            iconName: "call"
            text: Strings.tr("phone_call_button")
            onClicked: panel.vm.requestDial(panel.vm.dialText)
        }
    }

    Item {
        anchors.top: dialRow.bottom
        anchors.topMargin: 16
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        Spinner {
            anchors.centerIn: parent
            visible: panel.vm.loading && panel.vm.calls.count === 0
            running: visible
        }
        Text {
            anchors.centerIn: parent
            width: parent.width - 40
            visible: panel.vm.error.length > 0 && panel.vm.calls.count === 0 && !panel.vm.loading
            text: panel.vm.error
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: Theme.danger
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeBody
        }
        PhoneEmptyState {
            objectName: "callsEmpty"
            anchors.centerIn: parent
            visible: panel.vm.calls.count === 0 && !panel.vm.loading && panel.vm.error.length === 0
            title: Strings.tr("phone_calls_empty_title")
            body: Strings.tr("phone_calls_empty_body")
            actionText: Strings.tr("phone_sync_from_phone")
            actionEnabled: !panel.vm.syncing
            onActionTriggered: panel.vm.requestSyncNow()
        }
        ListView {
            objectName: "callsList"
            anchors.fill: parent
            visible: panel.vm.calls.count > 0
            clip: true
            spacing: 6
            reuseItems: true
            model: panel.vm.calls
            delegate: Rectangle {
                id: callRow
                required property string title
                required property string detail
                required property string number
                required property bool showNumber
                required property bool missed
                width: ListView.view.width
                height: showNumber ? 76 : 60
                radius: Theme.radius
                color: callMouse.containsMouse ? Theme.surfaceHover : Theme.surface
                border.color: Theme.border

                Icon {
                    id: callIcon
                    anchors.left: parent.left
                    anchors.leftMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    name: callRow.missed ? "call_missed" : "call"
                    color: callRow.missed ? Theme.danger : Theme.accent
                }
                Column {
                    anchors.left: callIcon.right
                    anchors.leftMargin: 14
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 3
                    Text {
                        horizontalAlignment: Text.AlignLeft
                        width: parent.width
                        text: callRow.title
                        elide: Text.ElideRight
                        color: Theme.text
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fontSizeBody
                        font.weight: Font.DemiBold
                    }
                    Text {
                        horizontalAlignment: Text.AlignLeft
                        width: parent.width
                        text: callRow.detail
                        elide: Text.ElideRight
                        color: Theme.textMuted
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fontSizeLabel
                    }
                    Text {
                        horizontalAlignment: Text.AlignLeft
                        visible: callRow.showNumber
                        text: callRow.number
                        color: Theme.textFaint
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fontSizeCaption
                    }
                }
                MouseArea {
                    id: callMouse
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: callRow.number.length > 0 ? Qt.PointingHandCursor : Qt.ArrowCursor
                    onClicked: if (callRow.number.length > 0) panel.vm.requestDial(callRow.number)
                }
            }
        }
    }
}
