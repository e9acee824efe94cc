import QtQuick
import QtQuick.Controls.Basic as Basic
import Velstrom.Ui
import Velstrom.Desktop

// The sidebar: the 260-wide panel or the 64-wide rail; its width is set by the shell view.
Rectangle {
    id: sidebar

    readonly property bool collapsed: DesktopShell.sidebar.collapsed
    readonly property var items: DesktopShell.navItems
    signal accountMenuRequested(Item anchor)

    function navItem(value) {
        for (let i = 0; i < items.length; ++i) {
            if (items[i].value === value)
                return items[i]
        }
        return null
    }

    color: Theme.chrome
    clip: true

    Rectangle {
        anchors.right: parent.right
        width: 1
        height: parent.height
        color: Theme.border
    }

    // The panel.
    Item {
        id: panel
        visible: !sidebar.collapsed
        width: 260
        height: parent.height

        Rectangle {
            id: header
            objectName: "accountHeader"
            x: 12
            y: 14
            width: 236
            height: 60
            radius: Theme.radius
            color: headerMouse.containsMouse ? Theme.surfaceHover : Theme.surface
            border.color: Theme.border

            AccountAvatar {
                id: headerAvatar
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                size: 36
            }
            Column {
                anchors.left: headerAvatar.right
                anchors.leftMargin: 10
                anchors.right: expandIcon.left
                anchors.rightMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                spacing: 1
                Text {
                    width: parent.width
                    text: DesktopShell.displayName
                    elide: Text.ElideRight
                    color: Theme.text
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fontSizeBody
                    font.weight: Font.DemiBold
                }
                Text {
                    width: parent.width
                    visible: DesktopShell.email.length > 0
                    text: DesktopShell.email
                    elide: Text.ElideRight
                    color: Theme.textMuted
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fontSizeCaption
                }
            }
            Icon {
                id: expandIcon
                anchors.right: collapseButton.left
                anchors.verticalCenter: parent.verticalCenter
                name: "expand_more"
                size: 18
                color: Theme.textMuted
            }
            MouseArea {
                id: headerMouse
                anchors.fill: parent
                anchors.rightMargin: collapseButton.width + 6
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: sidebar.accountMenuRequested(header)
            }
            VIconButton {
                id: collapseButton
                objectName: "collapseButton"
                anchors.right: parent.right
                anchors.rightMargin: 6
                anchors.verticalCenter: parent.verticalCenter
                width: 30
                height: 30
                iconName: "chevron_left"
                tooltip: Strings.tr("collapse_sidebar")
                onClicked: DesktopShell.sidebar.setCollapsed(true)
            }
        }

        Flickable {
            id: sections
            anchors.top: header.bottom
            anchors.topMargin: 14
            anchors.bottom: bottomBlock.top
            anchors.bottomMargin: 8
            x: 16
            width: 228
            contentHeight: sectionColumn.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            Basic.ScrollBar.vertical: Basic.ScrollBar { policy: Basic.ScrollBar.AsNeeded }

            Column {
                id: sectionColumn
                width: parent.width
                spacing: 2

                SidebarTile { item: sidebar.navItem("aiAssistant") }
                SectionGap {}
                Repeater {
                    model: ["home", "sessions", "games", "apps"]
                    delegate: SidebarTile { required property string modelData; item: sidebar.navItem(modelData) }
                }
                SectionGap { divider: true }
                Repeater {
                    model: ["devices", "friends", "transfers", "clipboard", "phone", "notes"]
                    delegate: SidebarTile { required property string modelData; item: sidebar.navItem(modelData) }
                }
                SectionGap { divider: true }
                Repeater {
                    model: ["automation", "overlay"]
                    delegate: SidebarTile { required property string modelData; item: sidebar.navItem(modelData) }
                }
            }
        }

        Column {
            id: bottomBlock
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 12
            x: 16
            width: 228
            spacing: 2
            Rectangle { width: parent.width; height: 1; color: Theme.border }
            Item { width: 1; height: 6 }
            SidebarTile { item: sidebar.navItem("settings") }
            SidebarTile { item: sidebar.navItem("help") }
        }
    }

    // The rail.
    Item {
        id: rail
        visible: sidebar.collapsed
        width: 64
        height: parent.height

        Column {
            anchors.top: parent.top
            anchors.topMargin: 14
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 4

            Item {
                width: 44
                height: 44
                AccountAvatar {
                    anchors.centerIn: parent
                    size: 34
                }
                MouseArea {
                    id: railAvatarMouse
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: sidebar.accountMenuRequested(parent)
                }
                Basic.ToolTip.visible: railAvatarMouse.containsMouse
                Basic.ToolTip.text: Strings.tr("account")
            }
            VIconButton {
                objectName: "expandButton"
                anchors.horizontalCenter: parent.horizontalCenter
                iconName: "chevron_right"
                tooltip: Strings.tr("expand_sidebar")
                onClicked: DesktopShell.sidebar.setCollapsed(false)
            }
            Rectangle { width: 32; height: 1; color: Theme.border; anchors.horizontalCenter: parent.horizontalCenter }
            Repeater {
                model: ["home", "sessions", "transfers", "clipboard", "phone"]
                delegate: SidebarTile { required property string modelData; compact: true; item: sidebar.navItem(modelData) }
            }
        }
        Column {
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 12
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 4
            SidebarTile { compact: true; item: sidebar.navItem("aiAssistant") }
            SidebarTile { compact: true; item: sidebar.navItem("settings") }
            SidebarTile { compact: true; item: sidebar.navItem("help") }
        }
    }

    component SectionGap: Item {
        property bool divider: false
        width: 228
        height: divider ? 17 : 9
        Rectangle {
            visible: parent.divider
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width
            height: 1
            color: Theme.border
        }
    }
}
