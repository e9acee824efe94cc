import QtQuick
import Velstrom.Ui

// Feed items with their tinted icon, text and relative time. Rows have one
// height and the list is as tall as the whole rows that fit in `maxHeight`,
// so it always ends on a whole card; scrolling snaps to cards.
ListView {
    id: list
    property bool agentOnline: true
    property real maxHeight: 300
    // Rows enter with a fade on the first fill only: a later change (a
    // relative time moving on) rebuilds the rows and must not flash them.
    property bool entered: false
    onCountChanged: if (count > 0 && !entered) Qt.callLater(() => { list.entered = true })
    readonly property int rowHeight: 52
    readonly property int rows: Math.max(1, Math.floor((maxHeight + spacing) / (rowHeight + spacing)))
    function withAlpha(c, a) { const q = Qt.lighter(c, 1.0); return Qt.rgba(q.r, q.g, q.b, a) }
    height: rows * (rowHeight + spacing) - spacing
    clip: true
    spacing: 6
    boundsBehavior: Flickable.StopAtBounds
    snapMode: ListView.SnapToItem

    Text {
        anchors.centerIn: parent
        visible: list.count === 0
        width: parent.width - 24
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: list.agentOnline ? Strings.tr("dh_no_activity_2weeks") : Strings.tr("dh_start_agent_for_activity")
        color: Theme.textMuted
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontSizeLabel
    }

    delegate: Rectangle {
        id: row
        required property var modelData
        required property int index
        width: ListView.view.width
        height: list.rowHeight
        radius: Theme.radiusSmall
        color: Theme.surfaceRaised
        border.width: modelData.away ? 1.5 : 1
        border.color: modelData.away ? list.withAlpha(modelData.tint, 0.7) : Theme.border
        // Enters once, unless motion is reduced.
        Component.onCompleted: if (!Theme.reducedMotion && !list.entered) { opacity = 0; entrance.start() }
        SequentialAnimation {
            id: entrance
            PauseAnimation { duration: 28 * Math.max(0, Math.min(row.index, 12)) }
            NumberAnimation { target: row; property: "opacity"; to: 1; duration: 220 }
        }
        Rectangle {
            id: iconCircle
            x: 10
            anchors.verticalCenter: parent.verticalCenter
            width: 28; height: 28; radius: 14
            color: list.withAlpha(row.modelData.tint, 0.18)
            Icon { anchors.centerIn: parent; name: row.modelData.icon; size: 16; color: row.modelData.tint }
        }
        Text {
            anchors.left: iconCircle.right
            anchors.leftMargin: 10
            anchors.right: time.visible ? time.left : parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            text: row.modelData.text
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeLabel
        }
        Text {
            id: time
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            visible: text.length > 0
            text: row.modelData.time
            color: Theme.textFaint
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeCaption - 1
        }
    }
}
