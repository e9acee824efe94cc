import QtQuick
import Velstrom.Ui
import Velstrom.Library

// A game's cover, degrading to its icon data, its app icon, then a symbol.
Rectangle {
    id: cover
    property var item: ({})
    property int fillMode: Image.PreserveAspectCrop
    property bool preferPortrait: true
    readonly property string networkUrl: CatalogImages.coverUrl(item, preferPortrait)
    readonly property string fallbackData: CatalogImages.coverFallbackData(item)
    readonly property bool networkFailed: networkUrl.length === 0 || remote.status === Image.Error
    readonly property bool fallbackShown: networkFailed && fallbackData.length > 0
    radius: Theme.radiusSmall
    color: Theme.dark ? "#16161A" : "#EDEDEA"
    clip: true
    Image {
        id: remote
        anchors.fill: parent
        source: cover.networkUrl
        fillMode: cover.fillMode
        asynchronous: true
        cache: true
        visible: status === Image.Ready
    }
    Image {
        id: fromData
        anchors.fill: parent
        source: cover.fallbackShown ? cover.fallbackData : ""
        fillMode: cover.fillMode
        visible: status === Image.Ready
    }
    PcAppIcon {
        anchors.centerIn: parent
        visible: cover.networkFailed && !cover.fallbackShown && CatalogImages.hasExecutable(cover.item)
        item: cover.item
        size: cover.preferPortrait ? 56 : 48
        cornerRadius: 12
    }
    Icon {
        anchors.centerIn: parent
        visible: remote.status !== Image.Ready && fromData.status !== Image.Ready
                 && (!cover.networkFailed || cover.fallbackShown || !CatalogImages.hasExecutable(cover.item))
        name: "sports_esports"
        size: cover.preferPortrait ? 36 : 28
        color: Theme.accent
    }
}
