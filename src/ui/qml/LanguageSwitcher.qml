import QtQuick
import Velstrom.Ui

// The language picker. Compact: a segmented control of native names (settings).
// Full: one row per language with flag, English and native name, and a check
// mark on the current one.
Item {
    id: switcher

    property bool compact: true

    implicitWidth: compact ? segments.implicitWidth : 360
    implicitHeight: compact ? segments.implicitHeight : list.implicitHeight

    Rectangle {
        id: segments
        visible: switcher.compact
        implicitWidth: segmentRow.implicitWidth + 8
        implicitHeight: 40
        radius: 10
        color: Theme.surface
        border.color: Theme.border

        Row {
            id: segmentRow
            anchors.centerIn: parent
            spacing: 4

            Repeater {
                model: AppLanguage.options
                delegate: Rectangle {
                    id: segment
                    objectName: "language_" + modelData.code
                    required property var modelData
                    readonly property bool selected: modelData.code === AppLanguage.language
                    width: Math.max(96, label.implicitWidth + 28)
                    height: 32
                    radius: 8
                    color: selected ? Theme.accent : (segmentArea.containsMouse ? Theme.surfaceRaised : "transparent")

                    Text {
                        id: label
                        anchors.centerIn: parent
                        text: segment.modelData.nativeName
                        color: segment.selected ? "#0A0A0B" : Theme.text
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fontSizeBody
                        font.weight: segment.selected ? Font.DemiBold : Font.Normal
                    }
                    MouseArea {
                        id: segmentArea
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: AppLanguage.setLanguage(segment.modelData.code)
                    }
                    Accessible.role: Accessible.RadioButton
                    Accessible.name: modelData.englishName
                    Accessible.checked: selected
                }
            }
        }
    }

    Column {
        id: list
        visible: !switcher.compact
        width: parent.width
        spacing: 8

        Repeater {
            model: AppLanguage.options
            delegate: Rectangle {
                id: rowItem
                objectName: "language_" + modelData.code
                required property var modelData
                readonly property bool selected: modelData.code === AppLanguage.language
                width: list.width
                height: 60
                radius: Theme.radius
                color: selected ? Qt.rgba(0.83, 0.66, 0.30, 0.10) : (rowArea.containsMouse ? Theme.surfaceRaised : Theme.surface)
                border.color: selected ? Theme.accent : Theme.border

                Text {
                    id: flag
                    anchors.left: parent.left
                    anchors.leftMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    text: rowItem.modelData.flag
                    font.pixelSize: 24
                }
                Column {
                    anchors.left: flag.right
                    anchors.leftMargin: 14
                    anchors.right: check.left
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    Text {
                        text: rowItem.modelData.englishName
                        color: Theme.text
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fontSizeBody + 1
                        font.weight: Font.DemiBold
                    }
                    Text {
                        text: rowItem.modelData.nativeName
                        color: Theme.textMuted
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fontSizeBody - 1
                    }
                }
                Text {
                    id: check
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    text: "\ue5ca"
                    visible: rowItem.selected
                    font.family: "Material Icons"
                    font.pixelSize: 22
                    color: Theme.accent
                }
                MouseArea {
                    id: rowArea
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: AppLanguage.setLanguage(rowItem.modelData.code)
                }
            }
        }
    }
}
