import QtQuick

// The shared empty / error / loading state: an icon in a soft disc, a title,
// a line of text and an optional action.
Item {
    id: root

    property string kind: "empty" // "empty", "error", "loading"
    property string iconName: kind === "error" ? "error_outline" : "inbox"
    property string title
    property string message
    property string actionLabel
    signal action()

    implicitWidth: 360
    implicitHeight: column.implicitHeight

    Column {
        id: column
        anchors.centerIn: parent
        width: Math.min(root.width, 420)
        spacing: 12

        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 72
            height: 72
            Rectangle {
                anchors.fill: parent
                radius: 36
                color: root.kind === "error" ? Qt.rgba(0.898, 0.282, 0.302, 0.12) : Theme.accentSoft
                visible: root.kind !== "loading"
            }
            Icon {
                anchors.centerIn: parent
                visible: root.kind !== "loading"
                name: root.iconName
                size: 32
                color: root.kind === "error" ? Theme.danger : Theme.accent
            }
            Spinner {
                anchors.centerIn: parent
                visible: root.kind === "loading"
                running: visible
            }
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.title
            visible: text.length > 0
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeHeading
            font.weight: Font.DemiBold
            wrapMode: Text.WordWrap
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.message
            visible: text.length > 0
            color: Theme.textMuted
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeBody
            wrapMode: Text.WordWrap
            lineHeight: 1.25
        }
        VButton {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: root.actionLabel.length > 0
            kind: "secondary"
            text: root.actionLabel
            onClicked: root.action()
        }
    }
}
