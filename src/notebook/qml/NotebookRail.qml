import QtQuick
import QtQuick.Controls.Basic as Basic
import Velstrom.Ui
import Velstrom.Notebook

// The left column: every notebook in list order, the open one highlighted.
Rectangle {
    id: rail
    property var vm
    signal menuRequested(string notebookId, string title, Item anchor)

    color: Theme.chrome
    border.color: Theme.border

    Item {
        id: header
        x: 16; y: 18
        width: parent.width - 24
        height: 36
        Text {
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            text: Strings.tr("notebooks")
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeHeading
            font.weight: Font.DemiBold
        }
        VIconButton {
            objectName: "railAddNotebook"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            iconName: "add"
            tooltip: Strings.tr("new_notebook")
            onClicked: rail.vm.createNotebook()
        }
    }

    Text {
        anchors.centerIn: list
        visible: list.count === 0 && !rail.vm.loading
        text: Strings.tr("no_notebooks")
        color: Theme.textMuted
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontSizeBody
    }

    ListView {
        id: list
        objectName: "railList"
        anchors.top: header.bottom
        anchors.topMargin: 10
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 10
        x: 8
        width: parent.width - 16
        clip: true
        spacing: 2
        boundsBehavior: Flickable.StopAtBounds
        model: rail.vm.rail
        delegate: Rectangle {
            id: row
            required property string notebookId
            required property string title
            required property color coverColor
            required property int cardCount
            required property bool isOpen
            readonly property string shownTitle: title.length > 0 ? title : Strings.tr("notebook")
            objectName: "rail_" + notebookId
            width: ListView.view.width
            height: 52
            radius: Theme.radiusSmall
            color: isOpen ? Theme.accentSoft : hover.hovered ? Theme.surfaceHover : "transparent"

            HoverHandler { id: hover }
            TapHandler { onTapped: rail.vm.openNotebook(row.notebookId) }
            TapHandler {
                acceptedButtons: Qt.RightButton
                onTapped: rail.menuRequested(row.notebookId, row.title, row)
            }

            Rectangle {
                id: swatch
                x: 10
                anchors.verticalCenter: parent.verticalCenter
                width: 26; height: 32
                radius: 5
                color: row.coverColor
                Rectangle { x: 4; width: 2; height: parent.height; color: Qt.rgba(0, 0, 0, 0.18) }
            }
            Column {
                anchors.left: swatch.right
                anchors.leftMargin: 12
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                spacing: 1
                Text {
                    width: parent.width
                    text: row.shownTitle
                    elide: Text.ElideRight
                    horizontalAlignment: Text.AlignLeft
                    color: row.isOpen ? Theme.accentStrong : Theme.text
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fontSizeBody
                    font.weight: row.isOpen ? Font.DemiBold : Font.Normal
                }
                Text {
                    width: parent.width
                    text: row.cardCount + " " + Strings.tr("cards_plural")
                    horizontalAlignment: Text.AlignLeft
                    color: Theme.textMuted
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fontSizeCaption
                }
            }
        }
    }
}
