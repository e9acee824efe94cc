import QtQuick
import Velstrom.Ui
import Velstrom.Overlay

// The stats card: the running game's name, CPU and GPU load with their
// temperatures, on the card colour at the chosen opacity. In the gaming form
// a close mark sends the application to the tray, and the newest phone
// notification may show below the figures for a few seconds.
Rectangle {
    id: card

    property bool hudForm: false
    readonly property color base: Theme.dark ? "#141416" : "#FFFFFF"
    readonly property int pad: 12
    readonly property real textWidth: Math.max(title.implicitWidth + (closeMark.visible ? closeMark.width + 8 : 0),
                                               cpu.implicitWidth, gpu.implicitWidth)

    width: Math.min(280, Math.max(180, textWidth + 2 * pad))
    height: lines.implicitHeight + 2 * pad
    radius: Theme.radius
    color: Qt.rgba(base.r, base.g, base.b, StatsOverlay.opacity)
    border.width: 1
    border.color: Qt.rgba(Theme.border.r, Theme.border.g, Theme.border.b, StatsOverlay.opacity)

    Column {
        id: lines
        x: card.pad
        y: card.pad
        width: card.width - 2 * card.pad
        spacing: 4

        Item {
            width: parent.width
            height: Math.max(title.implicitHeight, closeMark.visible ? closeMark.height : 0)
            Text {
                id: title
                objectName: "overlayTitle"
                anchors.left: parent.left
                anchors.right: closeMark.visible ? closeMark.left : parent.right
                anchors.rightMargin: closeMark.visible ? 8 : 0
                anchors.verticalCenter: parent.verticalCenter
                text: StatsOverlay.title
                maximumLineCount: 1
                elide: Text.ElideRight
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSizeLabel
                font.weight: Font.DemiBold
            }
            Rectangle {
                id: closeMark
                objectName: "overlayClose"
                visible: card.hudForm
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: 20
                height: 20
                radius: 10
                color: closeArea.containsMouse ? Theme.surfaceHover : "transparent"
                Icon {
                    anchors.centerIn: parent
                    name: "close"
                    size: 14
                    color: Theme.textMuted
                }
                MouseArea {
                    id: closeArea
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: StatsOverlay.closeToTray()
                }
            }
        }
        Text {
            id: cpu
            objectName: "overlayCpu"
            text: StatsOverlay.cpuLine
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeBody
        }
        Text {
            id: gpu
            objectName: "overlayGpu"
            text: StatsOverlay.gpuLine
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeBody
        }
        Text {
            objectName: "overlayNotification"
            visible: card.hudForm && text.length > 0
            width: parent.width
            text: StatsOverlay.notification
            maximumLineCount: 2
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            color: Theme.textMuted
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeCaption
        }
    }
}
