import QtQuick
import Velstrom.Ui

// One step of the editor: drag handle, type, its value and "Remove".
Rectangle {
    id: row

    required property int index
    required property string stepKey
    required property int typeIndex
    required property string param
    required property int waitIndex
    required property string appName
    required property var appChoices
    required property int gameIndex
    required property string url
    required property string notifyText

    property var steps: null
    // Where a drag would put this row, in rows from its own place.
    signal dragMoved(int rowIndex, real offset)
    signal dragReleased(int rowIndex, real offset)

    objectName: stepKey
    height: 52
    radius: Theme.radiusSmall + 2
    color: Theme.surfaceRaised
    border.color: handleArea.pressed ? Theme.accent : Theme.border

    Icon {
        id: handle
        x: 6
        anchors.verticalCenter: parent.verticalCenter
        name: "drag_indicator"
        size: 20
        color: handleArea.containsMouse || handleArea.pressed ? Theme.text : Theme.textFaint
        MouseArea {
            id: handleArea
            objectName: "dragHandle"
            anchors.fill: parent
            anchors.margins: -6
            hoverEnabled: true
            // The list would otherwise take a vertical drag as a flick.
            preventStealing: true
            cursorShape: Qt.SizeVerCursor
            property real startY: 0
            onPressed: (mouse) => startY = mapToItem(row.parent, mouse.x, mouse.y).y
            onPositionChanged: (mouse) => {
                if (pressed)
                    row.dragMoved(row.index, mapToItem(row.parent, mouse.x, mouse.y).y - startY)
            }
            onReleased: (mouse) => row.dragReleased(row.index, mapToItem(row.parent, mouse.x, mouse.y).y - startY)
        }
    }

    StepDropdown {
        id: typeBox
        objectName: "typeDropdown"
        x: handle.x + handle.width + 8
        anchors.verticalCenter: parent.verticalCenter
        width: 190
        model: row.steps ? row.steps.typeLabels : []
        currentIndex: row.typeIndex
        onActivated: (chosen) => row.steps.setType(row.index, chosen)
    }

    Item {
        id: valueArea
        anchors.left: typeBox.right
        anchors.leftMargin: 10
        anchors.right: removeButton.left
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        height: 36

        StepDropdown {
            objectName: "waitDropdown"
            anchors.fill: parent
            visible: row.param === "wait"
            model: row.param === "wait" && row.steps ? row.steps.waitLabels : []
            currentIndex: row.waitIndex
            onActivated: (chosen) => row.steps.chooseWait(row.index, chosen)
        }
        StepDropdown {
            objectName: "appDropdown"
            anchors.fill: parent
            visible: row.param === "launch_app"
            hint: "Choose app"
            model: row.appChoices
            currentIndex: row.appName.length > 0 ? row.appChoices.indexOf(row.appName) : -1
            onActivated: (chosen) => row.steps.chooseApp(row.index, row.appChoices[chosen])
        }
        StepDropdown {
            objectName: "gameDropdown"
            anchors.fill: parent
            visible: row.param === "launch_game"
            model: row.param === "launch_game" && row.steps ? row.steps.gameLabels : []
            currentIndex: row.gameIndex
            onActivated: (chosen) => row.steps.chooseGame(row.index, chosen)
        }
        VTextField {
            objectName: "urlField"
            anchors.fill: parent
            visible: row.param === "open_url"
            placeholderText: "https://…"
            text: row.url
            onTextEdited: row.steps.setUrl(row.index, text)
        }
        VTextField {
            objectName: "notifyField"
            anchors.fill: parent
            visible: row.param === "notify"
            placeholderText: "Notification text"
            text: row.notifyText
            onTextEdited: row.steps.setNotifyText(row.index, text)
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            visible: row.param === "none"
            text: "—"
            color: Theme.textFaint
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeBody
        }
    }

    VButton {
        id: removeButton
        objectName: "removeStep"
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        height: 32
        kind: "ghost"
        text: "Remove"
        onClicked: row.steps.remove(row.index)
    }
}
