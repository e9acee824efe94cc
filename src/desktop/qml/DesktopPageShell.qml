import QtQuick
import Velstrom.Ui

// The common page frame: a header row with the title, an optional trailing
// element and an optional refresh button, then the body.
Item {
    id: page

    property string title
    property Component trailing
    property var refreshAction: null
    default property alias body: bodyArea.data

    Item {
        id: headerRow
        x: 32
        y: 24
        width: parent.width - 64
        height: 44

        Text {
            anchors.left: parent.left
            anchors.right: actions.left
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            text: page.title
            horizontalAlignment: Text.AlignLeft
            maximumLineCount: 1
            elide: Text.ElideRight
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeTitle + 2
            font.weight: Font.DemiBold
        }
        Row {
            id: actions
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            Loader {
                anchors.verticalCenter: parent.verticalCenter
                sourceComponent: page.trailing
                active: page.trailing !== null
            }
            VIconButton {
                objectName: "refreshButton"
                visible: page.refreshAction !== null
                iconName: "refresh"
                tooltip: Strings.tr("retry")
                onClicked: page.refreshAction()
            }
        }
    }
    Item {
        id: bodyArea
        anchors.top: headerRow.bottom
        anchors.topMargin: 16
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 32
        anchors.rightMargin: 32
        anchors.bottomMargin: 24
    }
}
