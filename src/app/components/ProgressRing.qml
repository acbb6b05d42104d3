import QtQuick
import QtQuick.Controls.Material
import Orvi

// A circular progress indicator: a grey track and an arc in the primary colour filled to `value` (0 to 1).
Item {
    id: ring
    property real value: 0
    property real lineWidth: 6
    property color trackColor: Theme.track(Material.theme === Material.Dark)
    property color fillColor: Material.primary
    implicitWidth: 64
    implicitHeight: 64

    onValueChanged: canvas.requestPaint()
    onFillColorChanged: canvas.requestPaint()
    onTrackColorChanged: canvas.requestPaint()

    Canvas {
        id: canvas
        anchors.fill: parent
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            const r = Math.min(width, height) / 2 - ring.lineWidth
            ctx.lineWidth = ring.lineWidth
            ctx.strokeStyle = ring.trackColor
            ctx.beginPath()
            ctx.arc(width / 2, height / 2, r, 0, 2 * Math.PI)
            ctx.stroke()
            ctx.strokeStyle = ring.fillColor
            ctx.lineCap = "round"
            ctx.beginPath()
            const start = -Math.PI / 2
            ctx.arc(width / 2, height / 2, r, start, start + 2 * Math.PI * Math.max(0, Math.min(1, ring.value)))
            ctx.stroke()
        }
    }
}
