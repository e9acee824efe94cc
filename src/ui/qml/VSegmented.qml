import QtQuick

// A segmented control: one of a few options, as a pill row.
Rectangle {
    id: root

    property var options: [] // [{ value, label }]
    property var value
    signal activated(var value)

    implicitHeight: 36
    implicitWidth: row.implicitWidth + 8
    radius: height / 2
    color: Theme.surfaceRaised
    border.color: Theme.border

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 2
        Repeater {
            model: root.options
            delegate: Rectangle {
                required property var modelData
                readonly property bool current: modelData.value === root.value
                width: label.implicitWidth + 28
                height: 28
                radius: 14
                color: current ? Theme.accent : mouse.containsMouse ? Theme.surfaceHover : "transparent"
                Behavior on color { ColorAnimation { duration: Theme.duration(Theme.durationShort) } }
                Text {
                    id: label
                    anchors.centerIn: parent
                    text: modelData.label
                    color: parent.current ? Theme.accentContent : Theme.textMuted
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fontSizeLabel
                    font.weight: parent.current ? Font.DemiBold : Font.Normal
                }
                MouseArea {
                    id: mouse
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.activated(parent.modelData.value)
                }
            }
        }
    }
}
