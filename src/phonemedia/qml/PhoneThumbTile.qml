import QtQuick
import Velstrom.Ui
import Velstrom.PhoneMedia

// One picture of the photos panel: a spinner until the agent has it, then
// the cached file, decoded off the interface thread.
Rectangle {
    id: tile
    property PhonePhotosModel photos
    property string photoId
    property int kind: PhoneThumbnail.Gallery
    property int fillMode: Image.PreserveAspectCrop

    color: Theme.surfaceRaised
    radius: Theme.radiusSmall
    clip: true

    PhoneThumbnail {
        id: thumb
        photos: tile.photos
        photoId: tile.photoId
        kind: tile.kind
    }
    Image {
        id: picture
        anchors.fill: parent
        source: thumb.source
        asynchronous: true
        // The viewer's large picture may replace its file under the same name.
        cache: thumb.kind !== PhoneThumbnail.Viewer
        fillMode: tile.fillMode
        sourceSize.width: thumb.kind === PhoneThumbnail.Viewer ? 1200 : 480
        opacity: status === Image.Ready ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: Theme.duration(140) } }
    }
    Spinner {
        anchors.centerIn: parent
        size: 20
        visible: picture.status !== Image.Ready && !thumb.broken
        running: visible
    }
    Icon {
        anchors.centerIn: parent
        visible: thumb.broken || picture.status === Image.Error
        name: "broken_image"
        color: Theme.textFaint
    }
}
