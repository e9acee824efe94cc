import QtQuick
import QtQuick.Controls.Basic as Basic
import Velstrom.Ui
import Velstrom.Transfers

// The target switch and what the chosen target needs: a phone, PC or friend
// drop-down, or the QR session's code.
Column {
    id: panel
    property var vm
    spacing: 14

    component Hint: Text {
        width: panel.width
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignLeft
        color: Theme.textMuted
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontSizeLabel
    }

    component Choice: Basic.ComboBox {
        id: control
        implicitHeight: 38
        width: Math.min(panel.width, 360)
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontSizeLabel
        background: Rectangle {
            radius: Theme.radiusSmall
            color: control.hovered ? Theme.surfaceHover : Theme.surfaceRaised
            border.width: control.activeFocus ? 2 : 1
            border.color: control.activeFocus ? Theme.accent : Theme.border
        }
        contentItem: Text {
            leftPadding: 12
            text: control.displayText
            color: Theme.text
            font: control.font
            verticalAlignment: Text.AlignVCenter
            horizontalAlignment: Text.AlignLeft
            elide: Text.ElideRight
        }
        indicator: Icon {
            x: control.width - width - 8
            y: (control.height - height) / 2
            name: "expand_more"
            size: 18
            color: Theme.textMuted
        }
        delegate: Basic.ItemDelegate {
            id: entry
            required property int index
            required property var modelData
            width: control.width - 8
            height: 34
            highlighted: control.highlightedIndex === index
            contentItem: Text {
                text: entry.modelData
                color: entry.index === control.currentIndex ? Theme.accent : Theme.text
                font: control.font
                elide: Text.ElideRight
                verticalAlignment: Text.AlignVCenter
                horizontalAlignment: Text.AlignLeft
            }
            background: Rectangle { color: entry.highlighted ? Theme.surfaceHover : "transparent" }
        }
        popup: Basic.Popup {
            y: control.height + 4
            width: control.width
            implicitHeight: Math.min(list.contentHeight + 8, 320)
            padding: 4
            background: Rectangle { color: Theme.surfaceRaised; radius: Theme.radiusSmall; border.color: Theme.borderStrong }
            contentItem: ListView {
                id: list
                clip: true
                implicitHeight: contentHeight
                model: control.popup.visible ? control.delegateModel : null
                currentIndex: control.highlightedIndex
                boundsBehavior: Flickable.StopAtBounds
            }
        }
    }

    Row {
        objectName: "targetSwitch"
        spacing: 8
        Repeater {
            model: [
                { value: "mobile", label: "mobile", icon: "smartphone" },
                { value: "pc", label: "pc", icon: "desktop_windows" },
                { value: "friend", label: "friend", icon: "people" },
                { value: "qr", label: "qr_code", icon: "qr_code_2" }
            ]
            delegate: Rectangle {
                id: part
                required property var modelData
                readonly property bool current: panel.vm.target === modelData.value
                width: partRow.implicitWidth + 28
                height: 38
                radius: Theme.radiusSmall
                color: current ? Theme.accentSoft : mouse.containsMouse ? Theme.surfaceHover : Theme.surfaceRaised
                border.color: current ? Theme.accent : Theme.border
                Row {
                    id: partRow
                    anchors.centerIn: parent
                    spacing: 8
                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: part.modelData.icon
                        size: 18
                        color: part.current ? Theme.accent : Theme.textMuted
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: Strings.tr(part.modelData.label)
                        color: part.current ? Theme.text : Theme.textMuted
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fontSizeLabel
                        font.weight: part.current ? Font.DemiBold : Font.Normal
                    }
                }
                MouseArea {
                    id: mouse
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: panel.vm.target = part.modelData.value
                }
            }
        }
    }

    // Phone.
    Choice {
        objectName: "phoneChoice"
        visible: panel.vm.target === "mobile" && panel.vm.phoneNames.length > 0
        model: panel.vm.phoneNames
        currentIndex: panel.vm.phoneIndex
        onActivated: i => panel.vm.phoneIndex = i
    }
    Hint {
        visible: panel.vm.target === "mobile" && panel.vm.phoneNames.length === 0
        text: Strings.tr("no_paired_phones_pair_one_in_devices_first")
    }

    // PC.
    Choice {
        objectName: "pcChoice"
        visible: panel.vm.target === "pc" && panel.vm.pcNames.length > 0
        model: panel.vm.pcNames
        currentIndex: panel.vm.pcIndex
        onActivated: i => panel.vm.pcIndex = i
    }
    Hint {
        visible: panel.vm.target === "pc" && panel.vm.pcNames.length === 0
        text: Strings.tr("no_other_paired_pcs_pair_another_compute_3ceda55a")
    }

    // Friend.
    Choice {
        objectName: "friendChoice"
        visible: panel.vm.target === "friend" && panel.vm.friendNames.length > 0
        model: panel.vm.friendNames
        currentIndex: panel.vm.friendIndex
        onActivated: i => panel.vm.friendIndex = i
    }
    Hint {
        visible: panel.vm.target === "friend" && panel.vm.friendNames.length === 0
        text: Strings.tr("no_friends_yet_add_some_in_friends")
    }

    // QR session.
    Item {
        objectName: "qrPanel"
        visible: panel.vm.target === "qr"
        width: panel.width
        height: 212

        Spinner {
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            visible: !panel.vm.qrReady
            running: visible && parent.visible
        }
        Row {
            visible: panel.vm.qrReady
            spacing: 20
            Rectangle {
                width: 212
                height: 212
                radius: Theme.radiusSmall
                color: "white"
                QrCodeItem {
                    objectName: "qrCode"
                    anchors.fill: parent
                    anchors.margins: 6
                    text: panel.vm.qrPayload
                }
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                Text {
                    text: Strings.tr("scan_to_receive")
                    color: Theme.text
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fontSizeHeading
                    font.weight: Font.DemiBold
                }
                Text {
                    objectName: "qrCodeText"
                    text: Strings.tr("code_label", { code: panel.vm.qrCode })
                    color: Theme.textMuted
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fontSizeBody
                    font.letterSpacing: 1
                }
                Row {
                    spacing: 6
                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: panel.vm.qrJoined ? "check_circle" : "schedule"
                        size: 18
                        color: panel.vm.qrJoined ? Theme.success : Theme.textMuted
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: panel.vm.qrJoined ? Strings.tr("recipient_connected") : Strings.tr("waiting_for_scan")
                        color: panel.vm.qrJoined ? Theme.success : Theme.textMuted
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fontSizeLabel
                    }
                }
            }
        }
    }
}
