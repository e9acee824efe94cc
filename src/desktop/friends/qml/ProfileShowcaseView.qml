import QtQuick
import Velstrom.Ui

// One showcase with the person's names, photo and bio. The editor attaches
// the banner picker, the photo picker and the specs sheet.
Column {
    id: view
    property string displayName
    property string username
    property string photoUrl
    property string bio
    property var showcase: ({})
    property bool bannerPicker: false
    property bool photoPicker: false
    property bool photoPickerEnabled: true
    property bool specsSheet: false
    signal bannerPickRequested()
    signal photoPickRequested()
    signal specsEditRequested()

    readonly property var specs: [
        { label: "profile_cpu", value: showcase.cpu || "" },
        { label: "profile_gpu", value: showcase.gpu || "" },
        { label: "profile_ram", value: showcase.ram || "" },
        { label: "profile_storage", value: showcase.storage || "" }
    ].filter(s => s.value.length > 0)
    readonly property var setup: showcase.showSetup === false ? [] : (showcase.setupPhotoUrls || [])
    readonly property var games: showcase.showGames === false ? [] : (showcase.games || [])
    readonly property string uptime: showcase.showUptime === false ? "" : (showcase.highestUptime || "")

    spacing: 14

    Item {
        width: view.width
        height: 150 + 44
        Rectangle {
            id: banner
            objectName: "showcaseBanner"
            width: parent.width
            height: 150
            radius: Theme.radiusLarge
            clip: true
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: Qt.rgba(0.831, 0.663, 0.302, Theme.dark ? 0.28 : 0.35) }
                GradientStop { position: 1; color: Theme.surfaceRaised }
            }
            Image {
                anchors.fill: parent
                visible: (view.showcase.bannerUrl || "").length > 0
                source: view.showcase.bannerUrl || ""
                asynchronous: true
                fillMode: Image.PreserveAspectCrop
            }
            VButton {
                objectName: "bannerChip"
                visible: view.bannerPicker
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: 10
                height: 30
                kind: "secondary"
                iconName: "image"
                text: Strings.tr("profile_edit_banner")
                onClicked: view.bannerPickRequested()
            }
        }
        PersonAvatar {
            id: avatar
            objectName: "showcaseAvatar"
            x: 20
            y: banner.height - size / 2
            size: 88
            name: view.displayName
            photoUrl: view.photoUrl
            border.width: 3
            border.color: Theme.pageBackground
            TapHandler {
                enabled: view.photoPicker && view.photoPickerEnabled
                onTapped: view.photoPickRequested()
            }
            Rectangle {
                visible: view.photoPicker
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                width: 28
                height: 28
                radius: 14
                color: Theme.accent
                opacity: view.photoPickerEnabled ? 1 : 0.5
                Icon { anchors.centerIn: parent; name: "photo_camera"; size: 16; color: Theme.accentContent }
            }
        }
    }

    Column {
        width: view.width
        spacing: 4
        Text {
            width: parent.width
            text: view.displayName
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeHeading + 3
            font.weight: Font.DemiBold
        }
        Text {
            width: parent.width
            visible: view.username.length > 0
            text: "@" + view.username
            horizontalAlignment: Text.AlignLeft
            color: Theme.textMuted
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeLabel
        }
        Text {
            width: parent.width
            visible: (view.showcase.buildTitle || "").length > 0
            text: view.showcase.buildTitle || ""
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
            color: Theme.accent
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeBody
            font.weight: Font.DemiBold
        }
        Text {
            width: parent.width
            visible: view.bio.length > 0
            text: view.bio
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeBody
        }
    }

    Column {
        width: view.width
        spacing: 8
        visible: view.setup.length > 0
        Text {
            text: Strings.tr("profile_setup")
            color: Theme.textMuted
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeLabel
            font.weight: Font.DemiBold
        }
        ListView {
            width: parent.width
            height: 96
            orientation: ListView.Horizontal
            spacing: 8
            clip: true
            model: view.setup
            delegate: Rectangle {
                required property string modelData
                width: 144
                height: 96
                radius: Theme.radiusSmall
                color: Theme.surfaceRaised
                clip: true
                Image {
                    anchors.fill: parent
                    source: parent.modelData
                    asynchronous: true
                    fillMode: Image.PreserveAspectCrop
                }
            }
        }
    }

    Column {
        width: view.width
        spacing: 8
        visible: view.games.length > 0
        Text {
            text: Strings.tr("profile_games")
            color: Theme.textMuted
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeLabel
            font.weight: Font.DemiBold
        }
        Flow {
            width: parent.width
            spacing: 6
            Repeater {
                model: view.games
                delegate: Rectangle {
                    required property string modelData
                    height: 28
                    width: gameName.implicitWidth + 20
                    radius: 14
                    color: Theme.surfaceRaised
                    border.width: 1
                    border.color: Theme.border
                    Text {
                        id: gameName
                        anchors.centerIn: parent
                        text: parent.modelData
                        color: Theme.text
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fontSizeLabel
                    }
                }
            }
        }
    }

    VCard {
        objectName: "showcaseSpecs"
        width: view.width
        height: specsColumn.implicitHeight + 2 * padding
        padding: 16
        visible: view.specs.length > 0 || view.specsSheet
        Column {
            id: specsColumn
            width: parent.width
            spacing: 8
            Item {
                width: parent.width
                height: 24
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: Strings.tr("profile_specs")
                    color: Theme.textMuted
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fontSizeLabel
                    font.weight: Font.DemiBold
                }
                Text {
                    objectName: "editSpecs"
                    visible: view.specsSheet
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: Strings.tr("edit")
                    color: Theme.accent
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fontSizeLabel
                    font.weight: Font.DemiBold
                    TapHandler { onTapped: view.specsEditRequested() }
                }
            }
            Text {
                width: parent.width
                visible: view.specs.length === 0
                text: Strings.tr("profile_specs_empty")
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
                color: Theme.textMuted
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSizeBody
            }
            Repeater {
                model: view.specs
                delegate: Row {
                    required property var modelData
                    width: specsColumn.width
                    spacing: 12
                    Text {
                        width: 90
                        text: Strings.tr(parent.modelData.label)
                        horizontalAlignment: Text.AlignLeft
                        color: Theme.textMuted
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fontSizeLabel
                    }
                    Text {
                        width: parent.width - 102
                        text: parent.modelData.value
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignLeft
                        color: Theme.text
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fontSizeBody
                    }
                }
            }
        }
    }

    Text {
        width: view.width
        visible: view.uptime.length > 0
        text: Strings.tr("profile_highest_uptime", { time: view.uptime })
        horizontalAlignment: Text.AlignLeft
        color: Theme.textMuted
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontSizeLabel
    }
}
