import QtQuick
import QtQuick.Controls.Basic as Basic

// "primary" (accent), "secondary" (outlined), "ghost" (text) and "danger" buttons.
Basic.AbstractButton {
    id: control

    property string kind: "primary"
    property string iconName

    readonly property color fillColor: kind === "primary" ? Theme.accent
                                       : kind === "danger" ? Theme.danger
                                       : kind === "secondary" ? (hovered ? Theme.surfaceHover : Theme.surfaceRaised)
                                       : (hovered ? Theme.surfaceHover : "transparent")
    readonly property color labelColor: kind === "primary" ? Theme.accentContent
                                        : kind === "danger" ? "#FFFFFF"
                                        : kind === "ghost" ? Theme.accent : Theme.text

    implicitHeight: 38
    implicitWidth: Math.max(88, content.implicitWidth + 32)
    leftPadding: 12
    rightPadding: 12
    hoverEnabled: true
    opacity: enabled ? 1 : 0.45
    font.family: Theme.fontFamily
    font.pixelSize: Theme.fontSizeBody
    font.weight: Font.DemiBold

    background: Rectangle {
        radius: Theme.radiusSmall + 2
        color: control.fillColor
        border.width: control.kind === "secondary" ? 1 : 0
        border.color: Theme.borderStrong
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: "#FFFFFF"
            opacity: (control.kind === "primary" || control.kind === "danger") && control.hovered ? (control.down ? 0.16 : 0.08) : 0
            Behavior on opacity { NumberAnimation { duration: Theme.duration(Theme.durationShort) } }
        }
    }

    // A label longer than the button is elided instead of spilling over the edges.
    contentItem: Item {
        id: content
        readonly property real iconPart: control.iconName.length > 0 ? 18 + 8 : 0
        implicitWidth: iconPart + label.implicitWidth
        implicitHeight: Math.max(18, label.implicitHeight)
        Row {
            anchors.centerIn: parent
            spacing: 8
            Icon {
                visible: control.iconName.length > 0
                name: control.iconName
                size: 18
                color: control.labelColor
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                id: label
                width: Math.min(implicitWidth, Math.max(0, content.width - content.iconPart))
                text: control.text
                font: control.font
                color: control.labelColor
                elide: Text.ElideRight
                maximumLineCount: 1
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
}
