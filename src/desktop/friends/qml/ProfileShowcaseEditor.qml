import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Controls as Controls
import QtQuick.Dialogs
import Velstrom.Ui
import Velstrom.Friends

// The showcase editor: a live preview of what others see, the build name,
// setup photos, games and the specs sheet.
Column {
    id: editor
    property var vm
    property string displayName
    property string username
    property string photoUrl
    property string bio
    property bool photoPickerEnabled: true
    signal photoPickRequested()

    spacing: 16

    ProfileShowcaseView {
        objectName: "showcasePreview"
        width: editor.width
        displayName: editor.displayName
        username: editor.username
        photoUrl: editor.photoUrl
        bio: editor.bio
        showcase: editor.vm ? editor.vm.preview : ({})
        bannerPicker: true
        photoPicker: true
        photoPickerEnabled: editor.photoPickerEnabled
        specsSheet: true
        onBannerPickRequested: bannerPicker.open()
        onPhotoPickRequested: editor.photoPickRequested()
        onSpecsEditRequested: specsSheet.open()
    }

    Item {
        width: editor.width
        height: 40
        Column {
            anchors.left: parent.left
            anchors.right: importButton.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            Text {
                text: Strings.tr("profile_edit_showcase")
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSizeHeading
                font.weight: Font.DemiBold
            }
            Text {
                width: parent.width
                text: Strings.tr("profile_visibility_hint")
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
                color: Theme.textMuted
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSizeCaption
            }
        }
        VButton {
            id: importButton
            objectName: "importFromPc"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            height: 36
            kind: "secondary"
            iconName: "computer"
            text: Strings.tr("profile_import_from_pc")
            enabled: editor.vm && !editor.vm.importing
            onClicked: editor.vm.requestImport()
        }
    }

    VTextField {
        objectName: "buildTitleField"
        width: editor.width
        placeholderText: Strings.tr("profile_build_title")
        text: editor.vm ? editor.vm.showcase.buildTitle || "" : ""
        onTextEdited: editor.vm.setText("buildTitle", text)
    }

    VSwitch {
        width: editor.width
        title: Strings.tr("profile_setup")
        subtitle: Strings.tr(checked ? "profile_visible" : "profile_hidden")
        checked: editor.vm ? editor.vm.showcase.showSetup !== false : true
        onToggled: editor.vm.setShown("showSetup", checked)
    }
    Flow {
        width: editor.width
        spacing: 6
        VButton {
            height: 30
            kind: "secondary"
            iconName: "add_photo_alternate"
            text: Strings.tr("profile_add_setup")
            enabled: editor.vm && !editor.vm.uploading
            onClicked: setupPicker.open()
        }
        Repeater {
            model: editor.vm ? editor.vm.showcase.setupPhotoUrls || [] : []
            delegate: Chip {
                required property int index
                label: Strings.tr("profile_setup") + " " + (index + 1)
                onRemoved: editor.vm.removeSetupPhoto(index)
            }
        }
    }

    VSwitch {
        width: editor.width
        title: Strings.tr("profile_games")
        subtitle: Strings.tr(checked ? "profile_visible" : "profile_hidden")
        checked: editor.vm ? editor.vm.showcase.showGames !== false : true
        onToggled: editor.vm.setShown("showGames", checked)
    }
    Row {
        width: editor.width
        spacing: 8
        VTextField {
            id: gameField
            objectName: "addGameField"
            width: parent.width - addGame.width - 8
            placeholderText: Strings.tr("profile_add_game")
            onAccepted: if (editor.vm.addGame(text)) clear()
        }
        VIconButton {
            id: addGame
            anchors.verticalCenter: parent.verticalCenter
            iconName: "add"
            tooltip: Strings.tr("profile_add_game")
            onClicked: if (editor.vm.addGame(gameField.text)) gameField.clear()
        }
    }
    Flow {
        width: editor.width
        spacing: 6
        Repeater {
            model: editor.vm ? editor.vm.showcase.games || [] : []
            delegate: Chip {
                required property string modelData
                required property int index
                label: modelData
                onRemoved: editor.vm.removeGame(index)
            }
        }
    }

    VButton {
        objectName: "saveShowcase"
        text: Strings.tr("save_showcase")
        enabled: editor.vm && !editor.vm.saving
        onClicked: editor.vm.requestSave()
        Spinner { anchors.right: parent.right; anchors.rightMargin: 8; anchors.verticalCenter: parent.verticalCenter; size: 16; visible: editor.vm && editor.vm.saving; running: visible }
    }

    component Chip: Rectangle {
        id: chip
        property string label
        signal removed()
        height: 30
        width: chipText.implicitWidth + 44
        radius: 15
        color: Theme.surfaceRaised
        border.width: 1
        border.color: Theme.border
        Text {
            id: chipText
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            text: chip.label
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeLabel
        }
        Icon {
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            name: "close"
            size: 16
            color: Theme.textMuted
            TapHandler { onTapped: chip.removed() }
        }
    }

    // The pickers and the specs sheet are built when first opened.
    LazyPopup {
        id: setupPicker
        host: editor
        FileDialog {
            id: setupDialog
            nameFilters: ["Images (*.jpg *.jpeg *.png *.webp *.bmp)"]
            onAccepted: editor.vm.requestAddSetupPhoto(setupDialog.selectedFile)
        }
    }
    LazyPopup {
        id: bannerPicker
        host: editor
        FileDialog {
            id: bannerDialog
            nameFilters: ["Images (*.jpg *.jpeg *.png *.webp *.bmp)"]
            onAccepted: editor.vm.requestChangeBanner(bannerDialog.selectedFile)
        }
    }

    LazyPopup {
        id: specsSheet
        host: editor
        Basic.Popup {
            objectName: "specsSheet"
            modal: true
            focus: true
            anchors.centerIn: Controls.Overlay.overlay
            width: 460
            padding: 24
            Controls.Overlay.modal: Rectangle { color: Theme.scrim }
            background: Rectangle { radius: Theme.radiusLarge; color: Theme.surface; border.width: 1; border.color: Theme.border }
            contentItem: Column {
                spacing: 10
                Item {
                    width: parent.width
                    height: 36
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: Strings.tr("profile_specs")
                        color: Theme.text
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fontSizeHeading
                        font.weight: Font.DemiBold
                    }
                    VButton {
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        height: 32
                        kind: "secondary"
                        iconName: "computer"
                        text: Strings.tr("profile_import_from_pc")
                        enabled: editor.vm && !editor.vm.importing
                        onClicked: editor.vm.requestImport()
                    }
                }
                Repeater {
                    model: [
                        { label: "profile_cpu", key: "cpu", flag: "showCpu" },
                        { label: "profile_gpu", key: "gpu", flag: "showGpu" },
                        { label: "profile_ram", key: "ram", flag: "showRam" },
                        { label: "profile_storage", key: "storage", flag: "showStorage" },
                        { label: "profile_uptime_field", key: "highestUptime", flag: "showUptime" }
                    ]
                    delegate: Column {
                        required property var modelData
                        width: parent.width
                        spacing: 4
                        VSwitch {
                            width: parent.width
                            title: Strings.tr(parent.modelData.label)
                            subtitle: Strings.tr(checked ? "profile_visible" : "profile_hidden")
                            checked: editor.vm ? editor.vm.showcase[parent.modelData.flag] !== false : true
                            onToggled: editor.vm.setShown(parent.modelData.flag, checked)
                        }
                        VTextField {
                            width: parent.width
                            text: editor.vm ? editor.vm.showcase[parent.modelData.key] || "" : ""
                            onTextEdited: editor.vm.setText(parent.modelData.key, text)
                        }
                    }
                }
                VButton {
                    anchors.right: parent.right
                    text: Strings.tr("done")
                    onClicked: specsSheet.close()
                }
            }
        }
    }
}
