import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velstrom.Ui
import Velstrom.App

ApplicationWindow {
    id: window

    title: "Velstrom"
    width: 1280
    height: 720
    minimumWidth: 960
    minimumHeight: 600
    visible: true
    color: Theme.pageBackground
    LayoutMirroring.enabled: false
    LayoutMirroring.childrenInherit: true

    ColumnLayout {
        anchors.centerIn: parent
        spacing: Theme.spacing * 2

        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            width: 72
            height: 72
            radius: 20
            color: Theme.surface
            border.color: Theme.border

            Text {
                anchors.centerIn: parent
                text: "V"
                color: Theme.accent
                font.family: Theme.fontFamily
                font.pixelSize: 40
                font.weight: Font.Bold
            }
        }

        Text {
            Layout.alignment: Qt.AlignHCenter
            text: "Velstrom"
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeDisplay
            font.weight: Font.DemiBold
        }

        Text {
            Layout.alignment: Qt.AlignHCenter
            text: AppInfo.versionLabel
            color: Theme.textMuted
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeBody
        }

        Text {
            Layout.alignment: Qt.AlignHCenter
            text: "PC agent · " + AppInfo.localAgentBase
            color: Theme.textMuted
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeBody
        }
    }

    ToastHost {
        anchors.fill: parent
        z: 1000
    }
}
