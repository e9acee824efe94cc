import QtQuick

// The common page frame: a header row with the title (one line, elided), an
// optional trailing element and an optional refresh button, then the body.
// Every page that uses it shows its title at the same place.
Rectangle {
    id: page

    property string title
    property Component trailing: null
    property var refreshAction: null
    property string refreshTooltip: Strings.tr("refresh")
    default property alias body: bodyArea.data

    color: Theme.pageBackground

    Text {
        id: titleText
        objectName: "pageTitle"
        x: Theme.pagePadding
        y: Theme.pageHeaderTop
        width: actions.x - x - 16
        height: Theme.pageHeaderHeight
        verticalAlignment: Text.AlignVCenter
        horizontalAlignment: Text.AlignLeft
        text: page.title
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
        anchors.rightMargin: Theme.pagePadding
        anchors.verticalCenter: titleText.verticalCenter
        spacing: 8
        Loader {
            anchors.verticalCenter: parent.verticalCenter
            sourceComponent: page.trailing
            active: page.trailing !== null
        }
        VIconButton {
            objectName: "refreshButton"
            anchors.verticalCenter: parent.verticalCenter
            visible: page.refreshAction !== null
            iconName: "refresh"
            tooltip: page.refreshTooltip
            onClicked: page.refreshAction()
        }
    }
    Item {
        id: bodyArea
        x: Theme.pagePadding
        y: Theme.pageBodyTop
        width: parent.width - 2 * Theme.pagePadding
        height: parent.height - y - 16
    }
}
