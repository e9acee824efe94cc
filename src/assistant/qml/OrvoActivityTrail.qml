import QtQuick
import Velstrom.Ui

// What Orvo is doing while a reply is pending: one line with the current
// step, or, tapped open, the prompt and every step.
Rectangle {
    id: trail
    objectName: "orvoTrail"
    property var controller
    property bool expanded: false
    readonly property var steps: controller ? controller.steps : []
    readonly property var current: controller ? controller.currentStep : ({})
    readonly property bool completed: controller ? controller.completed : false

    function kindIcon(kind) {
        switch (kind) {
        case "connect": return "cloud"
        case "route": return "alt_route"
        case "think": return "lightbulb"
        case "tools": return "build"
        case "search": return "search"
        case "write": return "edit"
        case "done": return "check_circle"
        default: return "error"
        }
    }

    visible: steps.length > 0
    height: (expanded ? full.implicitHeight : collapsed.implicitHeight) + 20
    Behavior on height { NumberAnimation { duration: Theme.duration(220); easing.type: Easing.OutCubic } }
    clip: true
    radius: Theme.radius
    color: Theme.surface
    border.color: Theme.border

    TapHandler { onTapped: trail.expanded = !trail.expanded }

    Row {
        id: collapsed
        visible: !trail.expanded
        x: 12
        y: 10
        width: parent.width - 24
        spacing: 8
        Spinner {
            visible: trail.current.active === true && !trail.completed
            running: visible && trail.visible
            size: 16
            anchors.verticalCenter: parent.verticalCenter
        }
        Icon {
            visible: !(trail.current.active === true && !trail.completed)
            name: trail.current.kind === "error" ? "error" : "check_circle"
            color: trail.current.kind === "error" ? Theme.danger : Theme.success
            size: 16
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            objectName: "orvoTrailCurrent"
            width: parent.width - 16 - 20 - 2 * parent.spacing
            text: trail.current.label || ""
            maximumLineCount: 1
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft
            color: trail.current.kind === "error" ? Theme.danger : Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeLabel
            anchors.verticalCenter: parent.verticalCenter
        }
        Icon {
            name: "expand_more"
            size: 18
            color: Theme.textMuted
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    Column {
        id: full
        visible: trail.expanded
        x: 12
        y: 10
        width: parent.width - 24
        spacing: 6
        Row {
            spacing: 8
            Icon { name: "auto_awesome"; size: 16; color: Theme.accent }
            Text {
                text: "Orvo"
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSizeLabel
                font.weight: Font.DemiBold
            }
            Spinner {
                visible: !trail.completed
                running: visible && trail.visible && trail.expanded
                size: 14
            }
            Icon { visible: trail.completed; name: "expand_less"; size: 16; color: Theme.textMuted }
        }
        Text {
            visible: trail.controller && trail.controller.prompt.length > 0
            text: "Prompt"
            color: Theme.textMuted
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeCaption
        }
        Text {
            visible: trail.controller && trail.controller.prompt.length > 0
            width: parent.width
            text: trail.controller ? trail.controller.prompt : ""
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
            color: Theme.text
            font.family: "Consolas, Courier New, monospace"
            font.pixelSize: Theme.fontSizeCaption
        }
        Rectangle {
            visible: trail.controller && trail.controller.prompt.length > 0
            width: parent.width
            height: 1
            color: Theme.border
        }
        Repeater {
            model: trail.steps
            delegate: Row {
                required property var modelData
                spacing: 8
                width: full.width
                opacity: modelData.done || modelData.active ? 1 : 0.45
                Item {
                    width: 16
                    height: 18
                    Spinner {
                        anchors.centerIn: parent
                        visible: modelData.active
                        running: visible && trail.visible && trail.expanded
                        size: 14
                    }
                    Icon {
                        anchors.centerIn: parent
                        visible: !modelData.active
                        name: modelData.kind === "error" ? "error"
                              : modelData.done ? "check_circle" : trail.kindIcon(modelData.kind)
                        size: 16
                        color: modelData.kind === "error" ? Theme.danger
                               : modelData.done ? Theme.success : Theme.textMuted
                    }
                }
                Column {
                    width: parent.width - 24
                    Text {
                        width: parent.width
                        text: modelData.label
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignLeft
                        color: modelData.kind === "error" ? Theme.danger
                               : modelData.active ? Theme.accent : Theme.text
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fontSizeLabel
                    }
                    Text {
                        visible: modelData.detail.length > 0
                        width: parent.width
                        text: modelData.detail
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignLeft
                        color: Theme.textMuted
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fontSizeCaption
                    }
                }
            }
        }
    }
}
