import QtQuick

// An accent arc that turns while it can be seen; with reduced motion it
// stands still. A hidden spinner (its page, layer or window hidden) stops, so
// it never keeps the window rendering frames nobody sees.
Item {
    id: spinner

    property bool running: true
    property int size: 36
    property color color: Theme.accent

    implicitWidth: size
    implicitHeight: size

    Canvas {
        id: arc
        anchors.fill: parent
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            ctx.lineWidth = 3
            ctx.lineCap = "round"
            ctx.strokeStyle = Qt.rgba(spinner.color.r, spinner.color.g, spinner.color.b, 0.18)
            ctx.beginPath()
            ctx.arc(width / 2, height / 2, width / 2 - 3, 0, Math.PI * 2)
            ctx.stroke()
            ctx.strokeStyle = spinner.color
            ctx.beginPath()
            ctx.arc(width / 2, height / 2, width / 2 - 3, -Math.PI / 2, Math.PI * 0.35)
            ctx.stroke()
        }
        RotationAnimation on rotation {
            running: spinner.running && spinner.visible && spinner.Window.visibility !== Window.Hidden
                     && spinner.Window.visibility !== Window.Minimized && !Theme.reducedMotion
            from: 0
            to: 360
            duration: 900
            loops: Animation.Infinite
        }
    }
}
