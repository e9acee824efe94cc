import QtQuick
import QtQuick.Controls.Basic as Basic

// A round icon-only button with a tooltip.
Basic.AbstractButton {
    id: control

    property string iconName
    property string tooltip
    property int iconSize: 20
    property color iconColor: Theme.textMuted

    implicitWidth: 36
    implicitHeight: 36
    hoverEnabled: true

    background: Rectangle {
        radius: width / 2
        color: control.down ? Theme.borderStrong : control.hovered ? Theme.surfaceHover : "transparent"
        Behavior on color { ColorAnimation { duration: Theme.duration(Theme.durationShort) } }
    }
    contentItem: Icon {
        name: control.iconName
        size: control.iconSize
        color: control.hovered ? Theme.text : control.iconColor
    }

    Basic.ToolTip.visible: hovered && tooltip.length > 0
    Basic.ToolTip.text: tooltip
    Basic.ToolTip.delay: 500
}
