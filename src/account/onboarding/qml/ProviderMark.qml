import QtQuick

// The small provider marks of the sign-in buttons, drawn so no image files are needed.
Canvas {
    id: mark

    property string provider: "discord"

    implicitWidth: 20
    implicitHeight: 20
    onProviderChanged: requestPaint()

    onPaint: {
        const ctx = getContext("2d")
        const w = width
        const h = height
        ctx.reset()
        if (mark.provider === "discord") {
            // A rounded head with two eyes, white on the button's blue.
            ctx.fillStyle = "#FFFFFF"
            ctx.beginPath()
            ctx.moveTo(w * 0.18, h * 0.26)
            ctx.quadraticCurveTo(w * 0.5, h * 0.08, w * 0.82, h * 0.26)
            ctx.quadraticCurveTo(w * 1.0, h * 0.58, w * 0.86, h * 0.80)
            ctx.quadraticCurveTo(w * 0.5, h * 0.98, w * 0.14, h * 0.80)
            ctx.quadraticCurveTo(w * 0.0, h * 0.58, w * 0.18, h * 0.26)
            ctx.fill()
            ctx.fillStyle = "#5865F2"
            ctx.beginPath()
            ctx.ellipse(w * 0.28, h * 0.44, w * 0.16, h * 0.2)
            ctx.ellipse(w * 0.56, h * 0.44, w * 0.16, h * 0.2)
            ctx.fill()
        } else {
            // The four-colour G.
            const cx = w / 2
            const cy = h / 2
            const r = w * 0.38
            ctx.lineWidth = w * 0.17
            const arc = (colour, from, to) => {
                ctx.strokeStyle = colour
                ctx.beginPath()
                ctx.arc(cx, cy, r, from, to, false)
                ctx.stroke()
            }
            arc("#EA4335", -Math.PI * 0.80, -Math.PI * 0.22)
            arc("#FBBC05", Math.PI * 0.72, Math.PI * 1.20)
            arc("#34A853", Math.PI * 0.18, Math.PI * 0.74)
            arc("#4285F4", -Math.PI * 0.02, Math.PI * 0.20)
            ctx.fillStyle = "#4285F4"
            ctx.fillRect(cx, cy - ctx.lineWidth / 2, r + ctx.lineWidth / 2, ctx.lineWidth)
        }
    }
}
