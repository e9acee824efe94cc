import QtQuick
import QtQuick.Controls.Basic as Basic
import Velstrom.Ui

// One checklist row in the editor: the box, the text and a remove button.
// Enter adds a row below, Backspace on an empty row removes it.
Item {
    id: row
    required property int index
    required property string rowText
    required property bool done
    signal textEdited(string text)
    signal toggled(bool done)
    signal removeRequested()
    signal enterPressed()
    signal backspaceOnEmpty()

    function focusField() {
        field.forceActiveFocus()
        field.cursorPosition = field.length
    }

    height: 40

    Rectangle {
        id: box
        objectName: "rowBox"
        x: 0
        anchors.verticalCenter: parent.verticalCenter
        width: 22; height: 22
        radius: 6
        color: row.done ? Theme.accent : "transparent"
        border.width: row.done ? 0 : 2
        border.color: Theme.borderStrong
        Icon {
            anchors.centerIn: parent
            visible: row.done
            name: "check"
            size: 16
            color: Theme.accentContent
        }
        TapHandler { onTapped: row.toggled(!row.done) }
    }
    Basic.TextField {
        id: field
        objectName: "rowField"
        anchors.left: box.right
        anchors.leftMargin: 10
        anchors.right: remove.left
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        text: row.rowText
        placeholderText: Strings.tr("list_item")
        placeholderTextColor: Theme.textFaint
        color: row.done ? Theme.textMuted : Theme.text
        selectionColor: Theme.accentSoft
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontSizeBody
        font.strikeout: row.done
        horizontalAlignment: Text.AlignLeft
        background: Rectangle {
            color: "transparent"
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width; height: 1
                color: field.activeFocus ? Theme.accent : "transparent"
            }
        }
        onTextEdited: row.textEdited(text)
        Keys.onReturnPressed: row.enterPressed()
        Keys.onEnterPressed: row.enterPressed()
        Keys.onPressed: (event) => {
            if (event.key === Qt.Key_Backspace && field.length === 0) {
                event.accepted = true
                row.backspaceOnEmpty()
            }
        }
    }
    VIconButton {
        id: remove
        objectName: "rowRemove"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: 30; height: 30
        iconName: "close"
        iconSize: 16
        onClicked: row.removeRequested()
    }
}
