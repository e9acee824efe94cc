import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Templates as T
import Velstrom.Ui

// The automation editor: name, description and the steps, each chosen from
// drop-downs; rows reorder by their handles.
Basic.Popup {
    id: dialog

    property var editor: null
    readonly property var steps: editor ? editor.steps : null
    readonly property int rowPitch: 60

    objectName: "macroEditor"
    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(640, parent ? parent.width - 48 : 640)
    height: Math.min(720, parent ? parent.height - 48 : 720)
    modal: true
    padding: 24
    // Only the close symbol, "Cancel" or a save closes it.
    closePolicy: Basic.Popup.NoAutoClose
    T.Overlay.modal: Rectangle { color: Theme.scrim }
    background: Rectangle { color: Theme.surface; radius: Theme.radiusLarge + 4; border.color: Theme.border }

    Connections {
        target: dialog.editor
        function onOpenChanged() {
            if (dialog.editor.isOpen)
                dialog.open()
            else
                dialog.close()
        }
    }

    contentItem: Item {
        Item {
            id: header
            width: parent.width
            height: 40
            Text {
                anchors.left: parent.left
                anchors.right: headerButtons.left
                anchors.verticalCenter: parent.verticalCenter
                text: dialog.editor ? dialog.editor.title : ""
                elide: Text.ElideRight
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSizeHeading + 2
                font.weight: Font.DemiBold
            }
            Row {
                id: headerButtons
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                VButton {
                    objectName: "gamingTemplateButton"
                    kind: "ghost"
                    height: 34
                    iconName: "sports_esports"
                    text: "Gaming template"
                    enabled: dialog.editor && !dialog.editor.saving
                    onClicked: dialog.editor.applyGamingTemplate()
                }
                VIconButton {
                    objectName: "closeEditor"
                    iconName: "close"
                    onClicked: dialog.editor.close()
                }
            }
        }

        Column {
            id: fields
            anchors.top: header.bottom
            anchors.topMargin: 14
            width: parent.width
            spacing: 10
            VTextField {
                objectName: "nameField"
                width: parent.width
                placeholderText: "Name (e.g. Gaming)"
                text: dialog.editor ? dialog.editor.name : ""
                onTextEdited: dialog.editor.name = text
            }
            VTextField {
                objectName: "descriptionField"
                width: parent.width
                placeholderText: "Description (optional)"
                text: dialog.editor ? dialog.editor.description : ""
                onTextEdited: dialog.editor.description = text
            }
            Item { width: 1; height: 2 }
            Text {
                text: "Steps"
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSizeBody + 1
                font.weight: Font.DemiBold
            }
            Text {
                width: parent.width
                text: "Every step is a dropdown. Leave “Launch game” empty to skip it."
                wrapMode: Text.WordWrap
                color: Theme.textMuted
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSizeLabel
            }
        }

        ListView {
            id: stepList
            objectName: "stepList"
            anchors.top: fields.bottom
            anchors.topMargin: 12
            anchors.bottom: addRow.top
            anchors.bottomMargin: 10
            width: parent.width
            clip: true
            spacing: dialog.rowPitch - 52
            boundsBehavior: Flickable.StopAtBounds
            model: dialog.steps
            // The row being dragged and how far it has travelled.
            property int dragRow: -1
            property real dragOffset: 0
            function targetOf(rowIndex: int, offset: real): int {
                const moved = rowIndex + Math.round(offset / dialog.rowPitch)
                return Math.max(0, Math.min(count - 1, moved))
            }
            delegate: MacroStepRow {
                id: stepRow
                width: stepList.width
                steps: dialog.steps
                z: stepList.dragRow === index ? 2 : 1
                transform: Translate { y: stepList.dragRow === stepRow.index ? stepList.dragOffset : 0 }
                onDragMoved: (rowIndex, offset) => {
                    stepList.dragRow = rowIndex
                    stepList.dragOffset = offset
                }
                onDragReleased: (rowIndex, offset) => {
                    const target = stepList.targetOf(rowIndex, offset)
                    stepList.dragRow = -1
                    stepList.dragOffset = 0
                    // The drop position counts the row itself, as a list drop does.
                    dialog.steps.move(rowIndex, target > rowIndex ? target + 1 : target)
                }
            }
            Rectangle {
                // Where the dragged row lands.
                visible: stepList.dragRow >= 0
                readonly property int target: stepList.targetOf(stepList.dragRow, stepList.dragOffset)
                x: 0
                y: (target > stepList.dragRow ? target * dialog.rowPitch + 54 : target * dialog.rowPitch - 5) - stepList.contentY
                width: stepList.width
                height: 2
                color: Theme.accent
            }
        }

        Item {
            id: addRow
            anchors.bottom: footer.top
            anchors.bottomMargin: 14
            width: parent.width
            height: 36
            VButton {
                objectName: "addStep"
                kind: "secondary"
                height: 36
                iconName: "add"
                text: "Add step"
                enabled: dialog.editor && !dialog.editor.saving
                onClicked: {
                    dialog.steps.append()
                    stepList.positionViewAtEnd()
                }
            }
        }

        Row {
            id: footer
            anchors.bottom: parent.bottom
            anchors.right: parent.right
            spacing: 10
            VButton {
                objectName: "cancelEditor"
                kind: "secondary"
                text: "Cancel"
                enabled: dialog.editor && !dialog.editor.saving
                onClicked: dialog.editor.close()
            }
            VButton {
                id: saveButton
                objectName: "saveMacro"
                text: dialog.editor && dialog.editor.saving ? "" : (dialog.editor ? dialog.editor.saveLabel : "")
                enabled: dialog.editor && !dialog.editor.saving
                onClicked: dialog.editor.requestSave()
                Spinner {
                    anchors.centerIn: parent
                    size: 20
                    visible: dialog.editor && dialog.editor.saving
                    running: visible
                    color: Theme.accentContent
                }
            }
        }
    }
}
