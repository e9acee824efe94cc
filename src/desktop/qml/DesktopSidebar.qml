import QtQuick
import QtQuick.Controls.Basic as Basic
import Velstrom.Ui
import Velstrom.Desktop

// The sidebar: the 260-wide panel or the 64-wide rail; its width is set by the shell view.
Rectangle {
    id: sidebar

    readonly property bool collapsed: DesktopShell.sidebar.collapsed
    readonly property var items: DesktopShell.navItems
    readonly property var railValues: ["home", "sessions", "transfers", "clipboard", "phone"]
    readonly property var railBottomValues: ["aiAssistant", "settings", "help"]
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
            objectName: "sidebarSections"
            readonly property bool scrolls: contentHeight > height + 1
            anchors.top: header.bottom
            anchors.topMargin: 14
            anchors.bottom: bottomBlock.top
            anchors.bottomMargin: 8
            x: 16
            width: 228
            contentHeight: sectionColumn.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            // A short window shows that the list goes on: a bar that stays, and faded edges.
            Basic.ScrollBar.vertical: Basic.ScrollBar {
                objectName: "sidebarScrollBar"
                policy: sections.scrolls ? Basic.ScrollBar.AlwaysOn : Basic.ScrollBar.AlwaysOff
                width: 6
                contentItem: Rectangle { implicitWidth: 4; radius: 2; color: Theme.borderStrong }
            }

            // Keeps the selected tile in view, whatever selected it (a tile, the tray, a page).
            function reveal() {
                const tiles = sectionColumn.children
                for (let i = 0; i < tiles.length; ++i) {
                    const tile = tiles[i]
                    if (tile.selected !== true)
                        continue
                    if (tile.y < contentY)
                        contentY = tile.y
                    else if (tile.y + tile.height > contentY + height)
                        contentY = Math.min(tile.y + tile.height - height, Math.max(0, contentHeight - height))
                    return
                }
            }
            onHeightChanged: reveal()
            Connections {
                target: DesktopShell
                function onSelectedChanged() { sections.reveal() }
            }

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

        Rectangle {
            objectName: "sidebarFadeTop"
            anchors.top: sections.top
            x: sections.x
            width: sections.width - 8
            height: 20
            visible: sections.scrolls && !sections.atYBeginning
            gradient: Gradient {
                GradientStop { position: 0; color: Theme.chrome }
                GradientStop { position: 1; color: "transparent" }
            }
        }
        Rectangle {
            objectName: "sidebarFadeBottom"
            anchors.bottom: sections.bottom
            x: sections.x
            width: sections.width - 8
            height: 28
            visible: sections.scrolls && !sections.atYEnd
            gradient: Gradient {
                GradientStop { position: 0; color: "transparent" }
                GradientStop { position: 1; color: Theme.chrome }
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
                model: sidebar.railValues
                delegate: SidebarTile { required property string modelData; compact: true; item: sidebar.navItem(modelData) }
            }
            // A destination without a tile of its own in the rail still shows as selected.
            Rectangle {
                visible: railExtra.visible
                width: 32; height: 1; color: Theme.border
                anchors.horizontalCenter: parent.horizontalCenter
            }
            SidebarTile {
                id: railExtra
                objectName: "railSelectedTile"
                compact: true
                visible: sidebar.railValues.indexOf(DesktopShell.selectedValue) < 0
                         && sidebar.railBottomValues.indexOf(DesktopShell.selectedValue) < 0
                item: sidebar.navItem(DesktopShell.selectedValue) ?? sidebar.items[0]
            }
        }
        Column {
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 12
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 4
            Repeater {
                model: sidebar.railBottomValues
                delegate: SidebarTile { required property string modelData; compact: true; item: sidebar.navItem(modelData) }
            }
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
