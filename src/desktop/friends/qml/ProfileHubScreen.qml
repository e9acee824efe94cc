import QtQuick
import QtQuick.Dialogs
import Velstrom.Ui
import Velstrom.Desktop
import Velstrom.Friends

// The profile page, opened over the destinations from the account menu:
// the showcase editor, the profile's fields, the account, the session and
// the danger zone; the friends view in its second tab.
DesktopPageShell {
    id: page
    objectName: "profileHub"
    readonly property var vm: ProfilePageModel
    property string tab: "overview"
    color: Theme.pageBackground
    title: Strings.tr("profile")
    trailing: Component {
        Row {
            spacing: 8
            VSegmented {
                objectName: "profileTabs"
                anchors.verticalCenter: parent.verticalCenter
                options: [{ value: "overview", label: "Overview" }, { value: "friends", label: "Friends" }]
                value: page.tab
                onActivated: value => page.tab = value
            }
            VIconButton {
                objectName: "closeRouteButton"
                iconName: "close"
                tooltip: Strings.tr("close")
                onClicked: DesktopShell.closeRoute()
            }
        }
    }
    Component.onCompleted: vm.open()

    Flickable {
        id: overview
        objectName: "profileOverview"
        anchors.fill: parent
        visible: page.tab === "overview"
        contentHeight: column.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        Column {
            id: column
            width: Math.min(overview.width, 760)
            spacing: 20

            ProfileShowcaseEditor {
                width: parent.width
                vm: page.vm.editor
                displayName: page.vm.displayName
                username: page.vm.username
                photoUrl: page.vm.photoUrl
                bio: page.vm.bio
                photoPickerEnabled: !page.vm.photoUploading
                onPhotoPickRequested: photoPicker.open()
            }

            Text {
                text: Strings.tr("account_username")
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSizeHeading
                font.weight: Font.DemiBold
            }
            Column {
                width: parent.width
                spacing: 10
                VTextField {
                    id: nameField
                    objectName: "displayNameField"
                    width: parent.width
                    placeholderText: "Display name"
                    text: page.vm.displayName
                }
                VTextField {
                    id: usernameField
                    objectName: "usernameField"
                    width: parent.width
                    placeholderText: "Username"
                    leftPadding: 30
                    text: page.vm.username
                    Text {
                        x: 14
                        anchors.verticalCenter: parent.verticalCenter
                        text: "@"
                        color: Theme.textMuted
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fontSizeBody
                    }
                }
                VTextField {
                    id: bioField
                    objectName: "bioField"
                    width: parent.width
                    placeholderText: "Bio"
                    text: page.vm.bio
                }
            }
            VButton {
                objectName: "saveProfile"
                text: Strings.tr("save_profile")
                enabled: !page.vm.saving
                onClicked: page.vm.requestSave(nameField.text, usernameField.text, bioField.text)
            }

            VCard {
                width: parent.width
                height: accountRows.implicitHeight + 2 * padding
                padding: 18
                Column {
                    id: accountRows
                    width: parent.width
                    spacing: 10
                    CardTitle { text: "Account" }
                    InfoRow { label: "Email"; value: page.vm.email.length > 0 ? page.vm.email : "—" }
                    InfoRow { label: "User ID"; value: page.vm.uid.length > 0 ? page.vm.uid : "—" }
                }
            }
            VCard {
                width: parent.width
                height: sessionRows.implicitHeight + 2 * padding
                padding: 18
                Column {
                    id: sessionRows
                    width: parent.width
                    spacing: 10
                    CardTitle { text: Strings.tr("session") }
                    ActionRow {
                        objectName: "signOutRow"
                        title: Strings.tr("sign_out")
                        subtitle: Strings.tr("sign_out_confirm_message")
                        onClicked: signOutSheet.open()
                    }
                }
            }
            VCard {
                width: parent.width
                height: dangerRows.implicitHeight + 2 * padding
                padding: 18
                Column {
                    id: dangerRows
                    width: parent.width
                    spacing: 10
                    CardTitle { text: "Danger zone"; color: Theme.danger }
                    ActionRow {
                        objectName: "deleteAccountRow"
                        title: Strings.tr("delete_account")
                        subtitle: Strings.tr("permanently_remove_your_data")
                        destructive: true
                        onClicked: deleteSheet.open()
                    }
                }
            }
        }
    }

    Loader {
        anchors.fill: parent
        active: page.tab === "friends"
        visible: active
        sourceComponent: DesktopFriendsScreen { embedded: true }
    }

    component CardTitle: Text {
        color: Theme.text
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontSizeBody
        font.weight: Font.DemiBold
    }
    component InfoRow: Item {
        property string label
        property string value
        width: parent ? parent.width : 0
        height: 24
        Text {
            width: 120
            anchors.verticalCenter: parent.verticalCenter
            text: parent.label
            horizontalAlignment: Text.AlignLeft
            color: Theme.textMuted
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeLabel
        }
        Text {
            x: 130
            width: parent.width - 130
            anchors.verticalCenter: parent.verticalCenter
            text: parent.value
            elide: Text.ElideMiddle
            horizontalAlignment: Text.AlignLeft
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeBody
        }
    }
    component ActionRow: Rectangle {
        id: actionRow
        property string title
        property string subtitle
        property bool destructive: false
        signal clicked()
        width: parent ? parent.width : 0
        height: 56
        radius: Theme.radiusSmall
        color: rowHover.hovered ? Theme.surfaceHover : "transparent"
        HoverHandler { id: rowHover }
        TapHandler { onTapped: actionRow.clicked() }
        Column {
            anchors.left: parent.left
            anchors.leftMargin: 8
            anchors.right: parent.right
            anchors.rightMargin: 36
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text {
                width: parent.width
                text: actionRow.title
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
                color: actionRow.destructive ? Theme.danger : Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSizeBody
                font.weight: Font.DemiBold
            }
            Text {
                width: parent.width
                text: actionRow.subtitle
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
                color: Theme.textMuted
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSizeLabel
            }
        }
        Icon {
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            name: "chevron_right"
            color: Theme.textFaint
        }
    }

    // The sheets and the photo picker are built when first opened.
    LazyPopup {
        id: signOutSheet
        host: page
        VSheet {
            objectName: "signOutSheet"
            title: Strings.tr("sign_out_confirm_title")
            message: Strings.tr("sign_out_confirm_message")
            confirmLabel: Strings.tr("sign_out")
            onConfirmed: page.vm.requestSignOut()
        }
    }
    LazyPopup {
        id: deleteSheet
        host: page
        VSheet {
            objectName: "deleteAccountSheet"
            title: Strings.tr("delete_account_confirm_title")
            message: Strings.tr("delete_account_confirm_message")
            confirmLabel: Strings.tr("delete_forever")
            destructive: true
            onConfirmed: page.vm.requestDeleteAccount()
        }
    }
    LazyPopup {
        id: photoPicker
        host: page
        FileDialog {
            id: photoDialog
            nameFilters: ["Images (*.jpg *.jpeg *.png *.webp *.bmp)"]
            onAccepted: page.vm.requestChangePhoto(photoDialog.selectedFile)
        }
    }
}
