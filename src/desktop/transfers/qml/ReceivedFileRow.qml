import QtQuick
import Velstrom.Ui

// One received file: its icon, name and detail line, and its actions.
Rectangle {
    id: row
    required property string rowId
    required property string name
    required property string detail
    required property bool downloading
    required property string path
    property string iconName: "insert_drive_file"
    property bool done: false // a check instead of the download button
    property bool canDownload: true
    signal downloadRequested()
    signal openFileRequested()
    signal openFolderRequested()

    height: 56
    radius: Theme.radius
    color: Theme.surface
    border.color: Theme.border

    Icon {
        id: icon
        x: 14
        anchors.verticalCenter: parent.verticalCenter
        name: row.iconName
        size: 22
        color: Theme.accent
    }
    Column {
        x: icon.x + icon.width + 12
        anchors.verticalCenter: parent.verticalCenter
        width: actions.x - x - 12
        spacing: 2
        Text {
            width: parent.width
            text: row.name
            maximumLineCount: 1
            elide: Text.ElideMiddle
            horizontalAlignment: Text.AlignLeft
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeBody
        }
        Text {
            width: parent.width
            text: row.detail
            maximumLineCount: 1
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft
            color: Theme.textMuted
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeCaption
        }
    }
    Row {
        id: actions
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
        VIconButton {
            visible: row.path.length > 0
            iconName: "open_in_new"
            tooltip: Strings.tr("open")
            onClicked: row.openFileRequested()
        }
        VIconButton {
            visible: row.path.length > 0 || row.done
            iconName: "folder_open"
            tooltip: Strings.tr("open_folder")
            onClicked: row.openFolderRequested()
        }
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            visible: row.done
            name: "check"
            size: 20
            color: Theme.success
        }
        Item {
            visible: row.canDownload && !row.done
            width: 36
            height: 36
            Spinner {
                anchors.centerIn: parent
                visible: row.downloading
                running: visible
                size: 20
            }
            VIconButton {
                objectName: "downloadButton"
                anchors.centerIn: parent
                visible: !row.downloading
                enabled: !row.downloading
                iconName: "download"
                tooltip: Strings.tr("download")
                onClicked: row.downloadRequested()
            }
        }
    }
}
