import QtQuick
import Velstrom.Ui

// Feed items with their tinted icon, text and relative time.
ListView {
    id: list
    property bool agentOnline: true
    function withAlpha(c, a) { const q = Qt.lighter(c, 1.0); return Qt.rgba(q.r, q.g, q.b, a) }
    clip: true
    spacing: 6
    boundsBehavior: Flickable.StopAtBounds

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
        height: Math.max(44, textColumn.implicitHeight + 14)
        radius: Theme.radiusSmall
        color: Theme.surfaceRaised
        border.width: modelData.away ? 1.5 : 1
        border.color: modelData.away ? list.withAlpha(modelData.tint, 0.7) : Theme.border
        opacity: 0
        Component.onCompleted: entrance.start()
        SequentialAnimation {
            id: entrance
            PauseAnimation { duration: 28 * Math.min(row.index, 12) }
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
        Column {
            id: textColumn
            anchors.left: iconCircle.right
            anchors.leftMargin: 10
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text {
                width: parent.width
                text: row.modelData.text
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSizeLabel
            }
            Text {
                visible: text.length > 0
                text: row.modelData.time
                color: Theme.textFaint
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSizeCaption - 1
            }
        }
    }
}
