import QtQuick
import QtQuick.Controls.Basic as Basic
import Velstrom.Ui
import Velstrom.PhoneMedia

// The photos panel: the phone's gallery page by page and the copies saved
// on this PC; a tile opens the viewer.
Item {
    id: panel
    objectName: "phonePhotosPanel"
    required property PhonePhotosModel vm
    readonly property bool galleryTab: vm.photoTab === 0

    Row {
        id: tabs
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 10
        VSegmented {
            id: tabChips
            objectName: "photoTabs"
            options: [{ value: 0, label: Strings.tr("phone_gallery_tab") }, { value: 1, label: Strings.tr("phone_saved_tab") }]
            value: panel.vm.photoTab
            onActivated: value => panel.vm.photoTab = value
        }
        Item { width: parent.width - tabChips.width - countLabel.width - 20; height: 1 }
        Text {
            horizontalAlignment: Text.AlignLeft
            id: countLabel
            objectName: "photoCount"
            anchors.verticalCenter: parent.verticalCenter
            text: panel.vm.countText
            color: Theme.textMuted
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeLabel
        }
    }
    Text {
        horizontalAlignment: Text.AlignLeft
        id: hint
        anchors.top: tabs.bottom
        anchors.topMargin: 10
        width: parent.width
        wrapMode: Text.Wrap
        text: panel.galleryTab ? Strings.tr("phone_browse_hint")
                               : Strings.tr("phone_saved_hint") + (panel.vm.savedFolder.length > 0 ? " " + panel.vm.savedFolder : "")
        color: Theme.textMuted
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontSizeLabel
    }
    Text {
        horizontalAlignment: Text.AlignLeft
        id: errorText
        anchors.top: hint.bottom
        anchors.topMargin: visible ? 8 : 0
        width: parent.width
        height: visible ? implicitHeight : 0
        visible: panel.galleryTab && panel.vm.catalogError.length > 0
        text: panel.vm.catalogError
        wrapMode: Text.Wrap
        color: Theme.danger
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontSizeLabel
    }

    Item {
        id: body
        anchors.top: errorText.bottom
        anchors.topMargin: 14
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        // Tiles of at most 180 wide, 10 apart, filling the width.
        readonly property int columns: Math.max(1, Math.ceil((width + 10) / 190))
        readonly property real cell: width / columns

        Spinner {
            anchors.centerIn: parent
            visible: panel.galleryTab && panel.vm.catalogLoading && panel.vm.gallery.count === 0
            running: visible
        }
        PhoneEmptyState {
            objectName: "galleryEmpty"
            anchors.centerIn: parent
            visible: panel.galleryTab && panel.vm.gallery.count === 0 && !panel.vm.catalogLoading
            title: Strings.tr("phone_no_photos")
            body: Strings.tr("phone_photos_howto")
            actionText: Strings.tr("phone_refresh_gallery")
            actionEnabled: !panel.vm.catalogRequesting
            onActionTriggered: panel.vm.requestRefreshGallery()
        }
        Text {
            anchors.centerIn: parent
            width: parent.width - 40
            visible: !panel.galleryTab && panel.vm.saved.count === 0
            text: Strings.tr("phone_saved_hint")
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: Theme.textMuted
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeBody
        }

        GridView {
            id: gallery
            objectName: "galleryGrid"
            anchors.fill: parent
            visible: panel.galleryTab && count > 0
            clip: true
            reuseItems: true
            cacheBuffer: 400
            cellWidth: body.cell
            cellHeight: body.cell
            model: panel.vm.gallery
            delegate: Item {
                id: cellItem
                required property string photoId
                required property int position
                width: GridView.view.cellWidth
                height: GridView.view.cellHeight
                PhoneThumbTile {
                    id: tileView
                    width: parent.width - 10
                    height: width
                    photos: panel.vm
                    photoId: cellItem.photoId
                    kind: PhoneThumbnail.Gallery
                    opacity: 0
                    Component.onCompleted: fadeIn.start()
                    SequentialAnimation {
                        id: fadeIn
                        PauseAnimation { duration: Theme.duration(20 * Math.min(cellItem.position, 12)) }
                        NumberAnimation { target: tileView; property: "opacity"; to: 1; duration: Theme.duration(200) }
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: {
                            panel.vm.requestOpenViewer(cellItem.position)
                            viewer.showPhoto(cellItem.photoId)
                        }
                    }
                }
                Component.onCompleted: panel.vm.tileBuilt(position)
                GridView.onReused: panel.vm.tileBuilt(position)
            }
            footer: Item {
                width: gallery.width
                height: panel.vm.showLoadMore ? 64 : 0
                VButton {
                    objectName: "loadMoreButton"
                    anchors.centerIn: parent
                    visible: panel.vm.showLoadMore
                    kind: "secondary"
                    text: Strings.tr("phone_load_more")
                    enabled: !panel.vm.loadingMore
                    onClicked: panel.vm.requestLoadMore()
                }
            }
        }
        GridView {
            id: savedGrid
            objectName: "savedGrid"
            anchors.fill: parent
            visible: !panel.galleryTab && count > 0
            clip: true
            reuseItems: true
            cellWidth: body.cell
            cellHeight: body.cell
            model: panel.vm.saved
            delegate: Item {
                id: savedCell
                required property string photoId
                width: GridView.view.cellWidth
                height: GridView.view.cellHeight
                PhoneThumbTile {
                    width: parent.width - 10
                    height: width
                    photos: panel.vm
                    photoId: savedCell.photoId
                    kind: PhoneThumbnail.Saved
                }
            }
        }
    }

    PhonePhotoViewer {
        id: viewer
        vm: panel.vm
    }
}
