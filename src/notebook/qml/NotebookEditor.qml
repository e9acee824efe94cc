import QtQuick
import QtQuick.Controls.Basic as Basic
import Velstrom.Ui
import Velstrom.Notebook

// The right column: the open card's working copy. Every edit restarts the
// model's save timer; the star saves at once.
Rectangle {
    id: editor
    objectName: "notebookEditor"
    property var vm

    color: Theme.surface
    border.color: Theme.border

    function focusRow(index) {
        Qt.callLater(() => {
            rowsView.positionViewAtIndex(index, ListView.Contain)
            const item = rowsView.itemAtIndex(index)
            if (item)
                item.focusField()
        })
    }

    Text {
        anchors.centerIn: parent
        visible: !editor.vm.hasWorkingCopy
        text: Strings.tr("select_a_card")
        color: Theme.textMuted
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontSizeBody
    }

    Rectangle {
        visible: editor.vm.hasWorkingCopy
        width: parent.width; height: 4
        color: editor.vm.editorColor
    }

    Item {
        id: body
        visible: editor.vm.hasWorkingCopy
        anchors.fill: parent
        anchors.margins: 18
        anchors.topMargin: 20

        Item {
            id: header
            width: parent.width
            height: 36
            Text {
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                text: Strings.tr(editor.vm.editorChecklist ? "checklist" : "text_note")
                color: Theme.textMuted
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSizeLabel
                font.weight: Font.DemiBold
                font.capitalization: Font.AllUppercase
                font.letterSpacing: 0.6
            }
            Row {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                VIconButton {
                    objectName: "editorFavorite"
                    iconName: editor.vm.editorFavorite ? "star" : "star_border"
                    iconColor: editor.vm.editorFavorite ? Theme.accent : Theme.textMuted
                    tooltip: Strings.tr("toggle_favorite")
                    onClicked: editor.vm.toggleEditorFavorite()
                }
                VIconButton {
                    objectName: "editorDelete"
                    iconName: "delete_outline"
                    tooltip: Strings.tr("delete_card")
                    onClicked: editor.vm.deleteCard(editor.vm.openCardId)
                }
            }
        }

        Row {
            id: colours
            anchors.top: header.bottom
            anchors.topMargin: 12
            spacing: 8
            Repeater {
                model: editor.vm.cardPalette
                delegate: Rectangle {
                    id: swatch
                    required property color modelData
                    required property int index
                    readonly property bool chosen: Qt.colorEqual(modelData, editor.vm.editorColor)
                    objectName: "swatch_" + index
                    width: 24; height: 24
                    radius: 12
                    color: modelData
                    border.width: chosen ? 2 : 0
                    border.color: Theme.accent
                    Rectangle {
                        anchors.centerIn: parent
                        visible: swatch.chosen
                        width: 30; height: 30; radius: 15
                        color: "transparent"
                        border.width: 2
                        border.color: Theme.accent
                    }
                    TapHandler { onTapped: editor.vm.setEditorColor(swatch.index) }
                }
            }
        }

        Basic.TextField {
            id: titleField
            objectName: "editorTitle"
            anchors.top: colours.bottom
            anchors.topMargin: 16
            width: parent.width
            text: editor.vm.editorTitle
            placeholderText: Strings.tr("title_hint")
            placeholderTextColor: Theme.textFaint
            color: Theme.text
            selectionColor: Theme.accentSoft
            horizontalAlignment: Text.AlignLeft
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeTitle
            font.weight: Font.DemiBold
            background: Item {}
            onTextEdited: editor.vm.setEditorTitle(text)
        }

        Basic.ScrollView {
            id: noteScroll
            visible: !editor.vm.editorChecklist
            anchors.top: titleField.bottom
            anchors.topMargin: 10
            anchors.bottom: parent.bottom
            width: parent.width
            Basic.TextArea {
                id: bodyField
                objectName: "editorBody"
                text: editor.vm.editorBody
                placeholderText: Strings.tr("start_writing")
                placeholderTextColor: Theme.textFaint
                color: Theme.text
                selectionColor: Theme.accentSoft
                wrapMode: TextEdit.Wrap
                horizontalAlignment: Text.AlignLeft
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSizeBody + 1
                background: Item {}
                onTextChanged: if (text !== editor.vm.editorBody) editor.vm.setEditorBody(text)
            }
        }

        ListView {
            id: rowsView
            objectName: "checklistRows"
            visible: editor.vm.editorChecklist
            anchors.top: titleField.bottom
            anchors.topMargin: 10
            anchors.bottom: addItem.top
            anchors.bottomMargin: 6
            width: parent.width
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: editor.vm.rows
            delegate: ChecklistRow {
                id: rowItem
                width: ListView.view.width
                onTextEdited: (text) => editor.vm.setRowText(rowItem.index, text)
                onToggled: (checked) => editor.vm.setRowDone(rowItem.index, checked)
                onRemoveRequested: editor.vm.removeRow(rowItem.index)
                onEnterPressed: editor.focusRow(editor.vm.addRowAfter(rowItem.index))
                onBackspaceOnEmpty: {
                    if (editor.vm.rows.count <= 1)
                        return
                    const previous = Math.max(0, rowItem.index - 1)
                    editor.vm.removeRow(rowItem.index)
                    editor.focusRow(previous)
                }
            }
        }
        VButton {
            id: addItem
            objectName: "addItem"
            visible: editor.vm.editorChecklist
            anchors.bottom: parent.bottom
            kind: "ghost"
            iconName: "add"
            text: Strings.tr("add_item")
            onClicked: editor.focusRow(editor.vm.addRowAfter(-1))
        }
    }
}
