import QtQuick
import Velstrom.Ui
import Velstrom.Library

// An app's icon on a faint accent square; the apps symbol when there is none.
Rectangle {
    id: icon
    property var item: ({})
    property int size: 48
    property real cornerRadius: 12
    property color accentColor: Theme.accent
    readonly property string source: CatalogImages.iconSource(item)
    width: size; height: size
    radius: cornerRadius
    color: Qt.rgba(accentColor.r, accentColor.g, accentColor.b, 0.2)
    Image {
        id: picture
        anchors.fill: parent
        anchors.margins: icon.size * 0.12
        source: icon.source
        sourceSize: Qt.size(icon.size * 2, icon.size * 2)
        fillMode: Image.PreserveAspectFit
        asynchronous: true
        cache: true
        visible: status === Image.Ready
    }
    Icon {
        anchors.centerIn: parent
        visible: picture.status !== Image.Ready
        name: "apps"
        size: icon.size / 2
        color: icon.accentColor
    }
}
