import QtQuick
import Velstrom.Overlay

// The card as the shell hosts it. Application form: a layer over the shell's
// content with the card at its stored place, dragged within the layer unless
// locked (then every click passes through). Gaming form: the card alone at
// the top left; the window follows its size and moves with it.
Item {
    id: layer

    property bool hudForm: false
    readonly property point shown: {
        // Re-evaluated when the stored place changes.
        StatsOverlay.position
        return StatsOverlay.shownPosition(Qt.size(card.width, card.height), Qt.size(layer.width, layer.height))
    }

    onHudFormChanged: reportSize()

    function reportSize() {
        if (hudForm)
            StatsOverlay.cardMeasured(Qt.size(card.width, card.height))
    }

    DesktopStatsOverlay {
        id: card
        objectName: "statsOverlayCard"
        hudForm: layer.hudForm
        x: layer.hudForm ? 0 : layer.shown.x
        y: layer.hudForm ? 0 : layer.shown.y
        onWidthChanged: layer.reportSize()
        onHeightChanged: layer.reportSize()
        Component.onCompleted: layer.reportSize()

        MouseArea {
            id: dragArea
            objectName: "overlayDragArea"
            anchors.fill: parent
            // Below the close mark, which sits later in the card.
            z: -1
            enabled: !StatsOverlay.locked
            cursorShape: pressed ? Qt.ClosedHandCursor : Qt.OpenHandCursor
            property point last
            onPressed: (mouse) => {
                last = layer.hudForm ? mapToGlobal(mouse.x, mouse.y) : mapToItem(layer, mouse.x, mouse.y)
            }
            onPositionChanged: (mouse) => {
                const now = layer.hudForm ? mapToGlobal(mouse.x, mouse.y) : mapToItem(layer, mouse.x, mouse.y)
                const delta = Qt.point(now.x - last.x, now.y - last.y)
                if (layer.hudForm) {
                    StatsOverlay.moveHudBy(delta)
                    // The window moved under the pointer: measure from where it is now.
                    last = now
                } else {
                    StatsOverlay.dragBy(delta, Qt.size(card.width, card.height), Qt.size(layer.width, layer.height))
                    last = now
                }
            }
        }
    }
}
