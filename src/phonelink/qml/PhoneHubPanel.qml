import QtQuick
import Velstrom.Ui

// The hub: the main phone, the choice of main phone and the feature tiles.
Flickable {
    id: hub
    property var vm
    readonly property var main: vm.mainPhone
    readonly property var tiles: [
        { panel: "notifications", icon: "notifications", title: "phone_notifications", sub: "phone_notifications_sub" },
        { panel: "photos", icon: "photo_library", title: "phone_photos", sub: "phone_photos_sub" },
        { panel: "sms", icon: "sms", title: "phone_sms", sub: "phone_sms_sub" },
        { panel: "calls", icon: "call", title: "phone_calls", sub: "phone_calls_sub" },
        { panel: "messages", icon: "chat", title: "phone_messages", sub: "phone_messages_sub" },
        { panel: "screen", icon: "screen_share", title: "phone_screen", sub: "phone_screen_sub" },
        { panel: "camera", icon: "videocam", title: "phone_camera", sub: "phone_camera_sub" }
    ]
    readonly property real tileWidth: width > 720 ? (width - 24) / 3 : (width - 12) / 2

    function chipIcon(phone) {
        if (phone.isIpad) return "tablet_mac"
        if (phone.isAppleMobile) return "phone_iphone"
        if (phone.isAndroidMobile) return "phone_android"
        return "smartphone"
    }

    clip: true
    contentHeight: content.implicitHeight + 24
    boundsBehavior: Flickable.StopAtBounds

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 460)
        visible: hub.vm.phones.length === 0
        spacing: 10
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: Strings.tr("phone_no_phone_paired")
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeHeading
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: Strings.tr("help_pair_body")
            color: Theme.textMuted
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeBody
        }
    }

    Column {
        id: content
        width: hub.width
        spacing: 14
        visible: hub.vm.phones.length > 0

        Rectangle {
            id: hero
            objectName: "heroCard"
            width: parent.width
            height: 132
            radius: Theme.radiusLarge
            color: Theme.surface
            border.width: 1
            border.color: Theme.border
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: Qt.rgba(0.831, 0.663, 0.302, Theme.dark ? 0.16 : 0.18) }
                GradientStop { position: 0.7; color: Theme.surface }
            }
            Rectangle {
                id: heroIcon
                x: 22
                anchors.verticalCenter: parent.verticalCenter
                width: 72; height: 72; radius: 20
                color: Theme.accentSoft
                Icon { anchors.centerIn: parent; name: hub.main.icon ?? "smartphone"; size: 40; color: Theme.accent }
            }
            Column {
                x: heroIcon.x + heroIcon.width + 20
                anchors.verticalCenter: parent.verticalCenter
                width: hero.width - x - 22
                spacing: 6
                Row {
                    spacing: 10
                    Rectangle {
                        height: 22; width: badgeText.implicitWidth + 16; radius: 11
                        color: Theme.accent
                        Text {
                            id: badgeText
                            anchors.centerIn: parent
                            text: Strings.tr("phone_main_badge")
                            color: Theme.accentContent
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.fontSizeCaption
                            font.weight: Font.DemiBold
                        }
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: hub.main.os ?? ""
                        color: Theme.textMuted
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fontSizeLabel
                    }
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 8; height: 8; radius: 4
                        color: hub.main.online ? Theme.online : Theme.offline
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: Strings.tr(hub.main.online ? "phone_online" : "phone_away")
                        color: Theme.textMuted
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fontSizeLabel
                    }
                }
                Text {
                    width: parent.width
                    elide: Text.ElideRight
                    text: (hub.main.name ?? "").length > 0 ? hub.main.name : Strings.tr("phone_my_phone")
                    color: Theme.text
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fontSizeTitle + 4
                    font.weight: Font.DemiBold
                }
                Text {
                    text: Strings.tr(hub.vm.mainIsAndroid ? "phone_link_features_android" : "phone_link_features_apple")
                    color: Theme.textMuted
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fontSizeBody
                }
            }
        }

        Text {
            text: Strings.tr("phone_choose_main")
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeHeading
            font.weight: Font.DemiBold
        }
        Flow {
            width: parent.width
            spacing: 10
            Repeater {
                model: hub.vm.phones
                delegate: Rectangle {
                    id: phoneChip
                    required property var modelData
                    objectName: "phoneChip_" + modelData.agentId
                    width: chipRow.implicitWidth + 28
                    height: 56
                    radius: Theme.radius
                    color: modelData.isMain ? Theme.accentSoft : (chipArea.containsMouse ? Theme.surfaceHover : Theme.surface)
                    border.width: 1
                    border.color: modelData.isMain ? Theme.accent : Theme.border
                    Row {
                        id: chipRow
                        anchors.centerIn: parent
                        spacing: 10
                        Icon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: hub.chipIcon(phoneChip.modelData)
                            size: 24
                            color: phoneChip.modelData.isMain ? Theme.accent : Theme.textMuted
                        }
                        Column {
                            anchors.verticalCenter: parent.verticalCenter
                            Text {
                                text: phoneChip.modelData.name
                                color: Theme.text
                                font.family: Theme.fontFamily
                                font.pixelSize: Theme.fontSizeBody
                                font.weight: Font.DemiBold
                            }
                            Text {
                                text: phoneChip.modelData.os + " · "
                                      + Strings.tr(phoneChip.modelData.isMain ? "phone_main_short" : "phone_set_main")
                                color: Theme.textMuted
                                font.family: Theme.fontFamily
                                font.pixelSize: Theme.fontSizeCaption
                            }
                        }
                    }
                    MouseArea {
                        id: chipArea
                        anchors.fill: parent
                        enabled: !phoneChip.modelData.isMain
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: hub.vm.chooseMain(phoneChip.modelData.agentId)
                    }
                }
            }
        }

        Text {
            text: Strings.tr("phone_hub_from_this")
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeHeading
            font.weight: Font.DemiBold
        }
        Rectangle {
            objectName: "limitNote"
            visible: hub.vm.limitNote.length > 0
            width: parent.width
            height: noteText.implicitHeight + 24
            radius: Theme.radius
            color: Qt.rgba(0.878, 0.635, 0.231, 0.12)
            border.width: 1
            border.color: Theme.warning
            Text {
                id: noteText
                x: 14
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 28
                wrapMode: Text.Wrap
                text: hub.vm.limitNote.length > 0 ? Strings.tr(hub.vm.limitNote, { os: hub.main.os ?? "" }) : ""
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSizeBody
            }
        }
        Flow {
            objectName: "featureTiles"
            width: parent.width
            spacing: 12
            visible: hub.vm.mainIsAndroid
            Repeater {
                model: hub.vm.mainIsAndroid ? hub.tiles : []
                delegate: Rectangle {
                    id: tile
                    required property var modelData
                    objectName: "tile_" + modelData.panel
                    width: hub.tileWidth
                    height: 92
                    radius: Theme.radius
                    color: tileArea.containsMouse ? Theme.surfaceHover : Theme.surface
                    border.width: 1
                    border.color: Theme.border
                    Rectangle {
                        id: tileIcon
                        x: 16
                        anchors.verticalCenter: parent.verticalCenter
                        width: 44; height: 44; radius: 12
                        color: Theme.accentSoft
                        Icon { anchors.centerIn: parent; name: tile.modelData.icon; size: 24; color: Theme.accent }
                    }
                    Column {
                        x: tileIcon.x + tileIcon.width + 14
                        anchors.verticalCenter: parent.verticalCenter
                        width: tile.width - x - 14
                        spacing: 3
                        Text {
                            width: parent.width
                            elide: Text.ElideRight
                            text: Strings.tr(tile.modelData.title)
                            color: Theme.text
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.fontSizeBody
                            font.weight: Font.DemiBold
                        }
                        Text {
                            width: parent.width
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                            text: Strings.tr(tile.modelData.sub)
                            color: Theme.textMuted
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.fontSizeCaption
                        }
                    }
                    MouseArea {
                        id: tileArea
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: hub.vm.open(tile.modelData.panel)
                    }
                }
            }
        }
    }
}
