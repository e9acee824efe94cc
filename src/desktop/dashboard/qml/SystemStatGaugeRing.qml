import QtQuick
import QtQuick.Shapes
import Velstrom.Ui

// A ring filled clockwise from the top by percent / 100.
Item {
    id: gauge
    property string label
    property real percent: 0
    property string temperature
    property color ringColor: "#3DBA6E"
    readonly property real size: Math.min(width, height)
    readonly property real stroke: Math.max(3, Math.min(10, 0.09 * size))
    readonly property real fraction: Math.max(0, Math.min(1, percent / 100))

    Shape {
        anchors.centerIn: parent
        width: gauge.size
        height: gauge.size
        layer.enabled: true
        layer.samples: 4
        ShapePath {
            strokeColor: Theme.border
            strokeWidth: gauge.stroke
            fillColor: "transparent"
            PathAngleArc {
                centerX: gauge.size / 2; centerY: gauge.size / 2
                radiusX: (gauge.size - gauge.stroke) / 2; radiusY: radiusX
                startAngle: 0; sweepAngle: 360
            }
        }
        ShapePath {
            strokeColor: gauge.ringColor
            strokeWidth: gauge.stroke
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                centerX: gauge.size / 2; centerY: gauge.size / 2
                radiusX: (gauge.size - gauge.stroke) / 2; radiusY: radiusX
                startAngle: -90
                sweepAngle: 360 * gauge.fraction
                Behavior on sweepAngle { NumberAnimation { duration: 350; easing.type: Easing.OutCubic } }
            }
        }
    }
    Column {
        anchors.centerIn: parent
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: Math.round(gauge.percent) + "%"
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: Math.max(11, gauge.size * 0.2)
            font.weight: Font.DemiBold
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: gauge.label + " · " + gauge.temperature + "°"
            color: Theme.textMuted
            font.family: Theme.fontFamily
            font.pixelSize: Math.max(9, gauge.size * 0.11)
        }
    }
}
