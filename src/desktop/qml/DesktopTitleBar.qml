import QtQuick
import Velstrom.Ui
import Velstrom.Desktop

// The window's own 40-high title bar, always left-to-right: a drag area with
// the name, then minimize, maximize / restore and close (to the tray).
Rectangle {
    id: bar

    readonly property bool maximized: Window.window ? Window.window.visibility === Window.Maximized : false

    height: 40
    color: Theme.chrome
    LayoutMirroring.enabled: false
    LayoutMirroring.childrenInherit: true

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Theme.border
    }

    MouseArea {
        anchors.fill: parent
        anchors.rightMargin: buttons.width
        acceptedButtons: Qt.LeftButton
        onPressed: if (Window.window) Window.window.startSystemMove()
        onDoubleClicked: DesktopShell.toggleMaximizeWindow()
    }

    Row {
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10
        Rectangle {
            width: 8
            height: 8
            radius: 4
            color: Theme.accent
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            text: "Velstrom"
            color: Theme.textMuted
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeLabel
            font.weight: Font.DemiBold
            font.letterSpacing: 0.4
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    Row {
        id: buttons
        anchors.right: parent.right
        height: parent.height

        TitleBarButton {
            objectName: "minimizeButton"
            iconName: "remove"
            onClicked: DesktopShell.minimizeWindow()
        }
        TitleBarButton {
            objectName: "maximizeButton"
            iconName: bar.maximized ? "filter_none" : "crop_square"
            iconSize: bar.maximized ? 14 : 16
            onClicked: DesktopShell.toggleMaximizeWindow()
        }
        TitleBarButton {
            objectName: "closeButton"
            iconName: "close"
            hoverColor: Theme.closeHover
            hoverIconColor: "#FFFFFF"
            onClicked: DesktopShell.closeToTray()
        }
    }
}
