import QtQuick
import Velstrom.Ui

// The application-wide toast host: shows VelstromToast's current toast 16 px
// from the left, right and bottom edges, with its enter and exit motion.
Item {
    id: host

    property real bottomInset: 0

    Component.onCompleted: VelstromToast.attachHost()
    Component.onDestruction: VelstromToast.detachHost()

    ToastCard {
        id: card

        property real slide: 0 // fraction of the card's height below its place

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        y: host.height - host.bottomInset - 16 - height + slide * height
        visible: VelstromToast.shown
        opacity: 0
        scale: 1
        transformOrigin: Item.Bottom

        kind: VelstromToast.kind
        message: VelstromToast.message
        actionLabel: VelstromToast.actionLabel
        onActionClicked: VelstromToast.triggerAction()
        onCloseClicked: VelstromToast.dismiss()

        DragHandler {
            id: swipe
            target: null
            xAxis.enabled: false
            onActiveChanged: {
                if (!active && translation.y > 24)
                    VelstromToast.dismiss()
                card.dragOffset = 0
            }
            onTranslationChanged: card.dragOffset = Math.max(0, translation.y)
        }
        property real dragOffset: 0
        transform: Translate { y: card.dragOffset }
    }

    ParallelAnimation {
        id: enter
        NumberAnimation { target: card; property: "opacity"; from: 0; to: 1; duration: 320; easing.type: Easing.OutCubic }
        NumberAnimation { target: card; property: "slide"; from: 0.55; to: 0; duration: 320; easing.type: Easing.OutCubic }
        NumberAnimation { target: card; property: "scale"; from: 0.88; to: 1; duration: 320; easing.type: Easing.OutBack }
    }

    ParallelAnimation {
        id: exit
        NumberAnimation { target: card; property: "opacity"; to: 0; duration: 220; easing.type: Easing.InCubic }
        NumberAnimation { target: card; property: "slide"; to: 0.55; duration: 220; easing.type: Easing.InCubic }
        NumberAnimation { target: card; property: "scale"; to: 0.88; duration: 220; easing.type: Easing.InCubic }
        onFinished: VelstromToast.exitFinished()
    }

    function showCurrent() {
        exit.stop()
        if (VelstromToast.reducedMotion) {
            card.opacity = 1; card.slide = 0; card.scale = 1
        } else {
            enter.restart()
        }
    }

    Connections {
        target: VelstromToast
        function onCurrentChanged() {
            if (VelstromToast.shown)
                host.showCurrent()
        }
        function onExitRequested() {
            enter.stop()
            exit.restart()
        }
    }
}
