import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Controls as Controls
import Velstrom.Ui
import Velstrom.PhoneMedia

// A larger preview of one gallery photo, with saving it to this PC.
Basic.Popup {
    id: viewer
    objectName: "phonePhotoViewer"
    required property PhonePhotosModel vm
    property var photo: ({})

    function showPhoto(photoId) {
        photo = vm.item(photoId)
        visible = true
    }

    parent: Controls.Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(720, parent ? parent.width - 48 : 720)
    height: Math.min(640, parent ? parent.height - 48 : 640)
    modal: true
    focus: true
    padding: 20
    closePolicy: Basic.Popup.CloseOnEscape | Basic.Popup.CloseOnPressOutside
    Controls.Overlay.modal: Rectangle { color: Theme.scrim }
    background: Rectangle {
        color: Theme.surface
        radius: Theme.radiusLarge
        border.color: Theme.border
    }

    contentItem: Item {
        PhoneThumbTile {
            id: large
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: nameText.top
            anchors.bottomMargin: 12
            photos: viewer.vm
            photoId: viewer.visible ? (viewer.photo.photoId || "") : ""
            kind: PhoneThumbnail.Viewer
            fillMode: Image.PreserveAspectFit
        }
        Text {
            horizontalAlignment: Text.AlignLeft
            id: nameText
            anchors.left: parent.left
            anchors.right: buttons.left
            anchors.rightMargin: 12
            anchors.verticalCenter: buttons.verticalCenter
            text: viewer.photo.name || ""
            elide: Text.ElideMiddle
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeBody
        }
        Row {
            id: buttons
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            spacing: 10
            VButton {
                kind: "secondary"
                text: Strings.tr("phone_close")
                onClicked: viewer.close()
            }
            VButton {
                objectName: "saveToPcButton"
                iconName: "download"
                text: Strings.tr("phone_save_to_pc")
                enabled: !viewer.vm.savingPhoto
                onClicked: {
                    viewer.close()
                    viewer.vm.requestSavePhoto(viewer.photo.photoId)
                }
            }
        }
    }
}
