import QtQuick
import Velstrom.Ui
import Velstrom.Devices

// Pairing code, access requests and the devices linked to the account.
Rectangle {
    id: page
    property var navItem
    readonly property var vm: DevicesPageModel
    readonly property bool wide: width >= 940
    // The shell keeps every page alive and enables only the current one.
    readonly property bool current: enabled
    color: Theme.pageBackground

    // Whether this page counted itself in with the model.
    property bool counted: false
    function syncShown() {
        if (counted === current)
            return
        counted = current
        vm.viewShown(current)
    }
    onCurrentChanged: syncShown()
    Component.onCompleted: syncShown()
    Component.onDestruction: if (counted) vm.viewShown(false)

    Text {
        id: pageTitle
        x: 28; y: 20
        text: Strings.tr("devices")
        horizontalAlignment: Text.AlignLeft
        color: Theme.text
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontSizeTitle + 2
        font.weight: Font.DemiBold
    }
    VIconButton {
        objectName: "reloadButton"
        anchors.right: parent.right; anchors.rightMargin: 28
        anchors.verticalCenter: pageTitle.verticalCenter
        iconName: "refresh"
        tooltip: Strings.tr("refresh")
        enabled: !page.vm.loading
        onClicked: page.vm.reload()
    }

    Spinner { anchors.centerIn: parent; visible: page.vm.loading; running: visible }

    Flickable {
        id: body
        visible: !page.vm.loading
        x: 28; y: 76
        width: parent.width - 56
        height: parent.height - y - 12
        contentHeight: content.height + 16
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Item {
            id: content
            width: body.width
            height: page.wide ? Math.max(pairing.height, sections.height) : pairing.height + 20 + sections.height

            PairingCodeCard {
                id: pairing
                x: 0; y: 0
                width: page.wide ? 400 : parent.width
                height: implicitHeight
                vm: page.vm
            }

            Column {
                id: sections
                x: page.wide ? pairing.width + 20 : 0
                y: page.wide ? 0 : pairing.height + 20
                width: page.wide ? parent.width - pairing.width - 20 : parent.width
                spacing: 12

                Column {
                    width: parent.width
                    spacing: 10
                    visible: page.vm.accessRequests.length > 0
                    Column {
                        width: parent.width
                        spacing: 2
                        Text {
                            width: parent.width
                            text: "Access requests"
                            horizontalAlignment: Text.AlignLeft
                            color: Theme.text
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.fontSizeHeading
                            font.weight: Font.DemiBold
                        }
                        Text {
                            width: parent.width
                            text: "Other Velstrom accounts that want to control this PC"
                            horizontalAlignment: Text.AlignLeft
                            wrapMode: Text.WordWrap
                            color: Theme.textMuted
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.fontSizeLabel
                        }
                    }
                    Repeater {
                        model: page.vm.accessRequests
                        delegate: AccessRequestCard {
                            required property var modelData
                            width: parent.width
                            height: implicitHeight
                            request: modelData
                            onAnswered: (approve) => page.vm.answerAccessRequest(modelData.id, approve)
                        }
                    }
                    Item { width: 1; height: 8 }
                }

                Text {
                    width: parent.width
                    text: Strings.tr("linked_devices")
                    horizontalAlignment: Text.AlignLeft
                    color: Theme.text
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fontSizeHeading
                    font.weight: Font.DemiBold
                }

                Rectangle {
                    width: parent.width
                    height: 150
                    visible: deviceList.rows.length === 0
                    radius: Theme.radiusLarge
                    color: Theme.surface
                    border.color: Theme.border
                    Column {
                        anchors.centerIn: parent
                        spacing: 10
                        Icon { anchors.horizontalCenter: parent.horizontalCenter; name: "devices_other"; size: 30; color: Theme.textFaint }
                        Text {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: Strings.tr("no_devices_linked_yet")
                            color: Theme.textMuted
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.fontSizeLabel
                        }
                        VButton {
                            objectName: "pairPhoneButton"
                            anchors.horizontalCenter: parent.horizontalCenter
                            kind: "ghost"
                            height: 32
                            text: Strings.tr("pair_a_phone")
                            enabled: !page.vm.refreshingCode
                            onClicked: page.vm.requestCodeRefresh()
                        }
                    }
                }

                // Changes cross-fade: the previous list fades out over the new one.
                Item {
                    id: deviceList
                    property var rows: []
                    property var previousRows: []
                    width: parent.width
                    visible: rows.length > 0 || fade.running
                    height: Math.max(currentColumn.height, fade.running ? previousColumn.height : 0)

                    function show(next) {
                        previousRows = rows
                        rows = next
                        fade.restart()
                    }
                    Component.onCompleted: rows = page.vm.devices

                    Connections {
                        target: page.vm
                        function onDevicesChanged() { deviceList.show(page.vm.devices) }
                    }
                    ParallelAnimation {
                        id: fade
                        NumberAnimation { target: currentColumn; property: "opacity"; from: 0; to: 1; duration: Theme.duration(Theme.durationMedium) }
                        NumberAnimation { target: previousColumn; property: "opacity"; from: 1; to: 0; duration: Theme.duration(Theme.durationMedium) }
                    }

                    Column {
                        id: previousColumn
                        width: parent.width
                        spacing: 10
                        opacity: 0
                        visible: fade.running
                        enabled: false
                        Repeater {
                            model: fade.running ? deviceList.previousRows : []
                            delegate: DeviceCard {
                                required property var modelData
                                width: parent.width
                                height: implicitHeight
                                device: modelData
                            }
                        }
                    }
                    Column {
                        id: currentColumn
                        width: parent.width
                        spacing: 10
                        Repeater {
                            model: deviceList.rows
                            delegate: DeviceCard {
                                required property var modelData
                                width: parent.width
                                height: implicitHeight
                                device: modelData
                                onSetMainRequested: page.vm.setMainPhone(modelData.agentId)
                                onRemoveRequested: removeSheet.ask(modelData.agentId)
                            }
                        }
                    }
                }
            }
        }
    }

    // Built when first asked.
    LazyPopup {
        id: removeSheet
        objectName: "removeDeviceSheet"
        host: page

        function ask(deviceId: string) {
            const texts = page.vm.removeConfirmation(deviceId)
            if (!texts.title)
                return
            const sheet = get()
            sheet.agentId = deviceId
            sheet.title = texts.title
            sheet.message = texts.message
            sheet.open()
        }
        VSheet {
            id: confirmSheet
            property string agentId
            confirmLabel: Strings.tr("remove")
            destructive: true
            onConfirmed: page.vm.confirmRemove(confirmSheet.agentId)
        }
    }
}
