import QtQuick

// A small drawn flag for a language card; flag emoji are not drawn on every system.
Canvas {
    id: flag

    property string code: "en"

    implicitWidth: 34
    implicitHeight: 24
    onCodeChanged: requestPaint()

    onPaint: {
        const ctx = getContext("2d")
        const w = width
        const h = height
        ctx.reset()
        ctx.save()
        ctx.beginPath()
        ctx.roundedRect(0, 0, w, h, 4, 4)
        ctx.clip()
        if (flag.code === "ar") {
            ctx.fillStyle = "#006C35"
            ctx.fillRect(0, 0, w, h)
            ctx.strokeStyle = "#FFFFFF"
            ctx.lineCap = "round"
            ctx.lineWidth = 1.6
            // The inscription, suggested by a few strokes, above the sword.
            ctx.beginPath()
            ctx.moveTo(w * 0.24, h * 0.36); ctx.lineTo(w * 0.40, h * 0.36)
            ctx.moveTo(w * 0.46, h * 0.30); ctx.lineTo(w * 0.46, h * 0.44)
            ctx.moveTo(w * 0.52, h * 0.36); ctx.lineTo(w * 0.76, h * 0.36)
            ctx.stroke()
            ctx.lineWidth = 1.8
            ctx.beginPath()
            ctx.moveTo(w * 0.22, h * 0.64); ctx.lineTo(w * 0.78, h * 0.64)
            ctx.moveTo(w * 0.72, h * 0.58); ctx.lineTo(w * 0.72, h * 0.70)
            ctx.stroke()
        } else {
            ctx.fillStyle = "#012169"
            ctx.fillRect(0, 0, w, h)
            ctx.lineWidth = h * 0.22
            ctx.strokeStyle = "#FFFFFF"
            ctx.beginPath()
            ctx.moveTo(0, 0); ctx.lineTo(w, h)
            ctx.moveTo(w, 0); ctx.lineTo(0, h)
            ctx.stroke()
            ctx.lineWidth = h * 0.08
            ctx.strokeStyle = "#C8102E"
            ctx.beginPath()
            ctx.moveTo(0, 0); ctx.lineTo(w, h)
            ctx.moveTo(w, 0); ctx.lineTo(0, h)
            ctx.stroke()
            ctx.fillStyle = "#FFFFFF"
            ctx.fillRect(w * 0.40, 0, w * 0.20, h)
            ctx.fillRect(0, h * 0.34, w, h * 0.32)
            ctx.fillStyle = "#C8102E"
            ctx.fillRect(w * 0.44, 0, w * 0.12, h)
            ctx.fillRect(0, h * 0.40, w, h * 0.20)
        }
        ctx.restore()
        ctx.strokeStyle = Qt.rgba(0, 0, 0, 0.25)
        ctx.lineWidth = 1
        ctx.beginPath()
        ctx.roundedRect(0.5, 0.5, w - 1, h - 1, 4, 4)
        ctx.stroke()
    }
}
