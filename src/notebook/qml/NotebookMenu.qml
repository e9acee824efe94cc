import QtQuick
import QtQuick.Controls.Basic as Basic
import Velstrom.Ui

// A small menu of choices: [{ key, icon, danger }] labelled by string key.
Basic.Popup {
    id: menu

    property string title
    property var entries: []
    signal chosen(string key)

    width: 240
    padding: 6
    modal: false
    focus: true
    closePolicy: Basic.Popup.CloseOnEscape | Basic.Popup.CloseOnPressOutside

    background: Rectangle {
        color: Theme.surface
        radius: Theme.radius
        border.color: Theme.border
    }
    contentItem: Column {
        spacing: 2
        Text {
            visible: menu.title.length > 0
            width: parent.width
            leftPadding: 10
            topPadding: 6
            bottomPadding: 6
            text: menu.title
            horizontalAlignment: Text.AlignLeft
            color: Theme.textMuted
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeCaption
            font.weight: Font.DemiBold
        }
        Repeater {
            model: menu.entries
            delegate: Basic.AbstractButton {
                id: entry
                required property var modelData
                objectName: "menu_" + modelData.key
                width: parent.width
                height: 38
                hoverEnabled: true
                background: Rectangle {
                    radius: Theme.radiusSmall
                    color: entry.hovered ? Theme.surfaceHover : "transparent"
                }
                contentItem: Row {
                    spacing: 10
                    leftPadding: 8
                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: entry.modelData.icon
                        size: 18
                        color: entry.modelData.danger ? Theme.danger : Theme.textMuted
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: Strings.tr(entry.modelData.key)
                        color: entry.modelData.danger ? Theme.danger : Theme.text
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fontSizeBody
                    }
                }
                onClicked: {
                    menu.close()
                    menu.chosen(entry.modelData.key)
                }
            }
        }
    }
}
