import QtQuick
import QtQuick.Controls.Basic as Basic
import Velstrom.Ui
import Velstrom.Desktop

// The signed-in window content: the title bar, the sidebar beside the page
// area with all sixteen pages alive, and the account menu.
Item {
    id: shell

    readonly property bool hudOnly: DesktopShell.hudOnly
    readonly property bool hasOverlayCard: DesktopShell.overlayCardUrl.toString().length > 0
    readonly property int sidebarWidth: !DesktopShell.sidebar.visible ? 0 : DesktopShell.sidebar.collapsed ? 64 : 260
    property alias pageRepeater: pages

    function pageAt(index) {
        const loader = pages.itemAt(index)
        return loader ? loader.item : null
    }

    Rectangle {
        anchors.fill: parent
        color: shell.hudOnly ? "transparent" : Theme.pageBackground
    }

    DesktopTitleBar {
        id: titleBar
        visible: !shell.hudOnly
        width: parent.width
    }

    Item {
        id: body
        visible: !shell.hudOnly
        anchors.top: titleBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        DesktopSidebar {
            id: sidebar
            objectName: "sidebar"
            height: parent.height
            width: shell.sidebarWidth
            visible: width > 0
            Behavior on width {
                NumberAnimation { duration: Theme.duration(Theme.durationMedium); easing.type: Easing.OutCubic }
            }
            onAccountMenuRequested: (anchor) => {
                const point = anchor.mapToItem(shell, 0, anchor.height + 6)
                const menu = accountMenu.get()
                menu.x = point.x
                menu.y = point.y
                menu.open()
            }
        }

        Item {
            id: pageArea
            objectName: "pageArea"
            anchors.left: sidebar.right
            anchors.right: parent.right
            height: parent.height

            Item {
                id: pageHost
                anchors.fill: parent
                // Room for the show-sidebar button beside the page title.
                anchors.leftMargin: DesktopShell.sidebar.visible ? 0 : 44

                Repeater {
                    id: pages
                    // A new list of keys (another language) rebuilds every page.
                    model: DesktopShell.pageKeys
                    delegate: Loader {
                        id: pageLoader
                        required property int index
                        required property string modelData
                        readonly property bool current: DesktopShell.selected === index
                        readonly property var navItem: DesktopShell.navItems[index]
                        objectName: "page_" + modelData
                        anchors.fill: parent
                        visible: opacity > 0
                        opacity: current ? 1 : 0
                        enabled: current
                        z: current ? 1 : 0
                        Behavior on opacity {
                            NumberAnimation { duration: Theme.duration(Theme.durationMedium); easing.type: Easing.OutCubic }
                        }
                        // Pages that navigate elsewhere get the shell.
                        onLoaded: if (item.hasOwnProperty("shell")) item.shell = DesktopShell
                        Component.onCompleted: {
                            const url = DesktopShell.pageUrl(index)
                            const props = { navItem: pageLoader.navItem }
                            if (url.toString().length > 0)
                                setSource(url, props)
                            else
                                setSource("NotYetAvailablePage.qml", props)
                        }
                    }
                }
            }

            // A route (the profile) opens over the destinations, which stay alive below it.
            Loader {
                id: routeLayer
                objectName: "routeLayer"
                anchors.fill: pageHost
                z: 5
                active: DesktopShell.route.length > 0
                visible: active
                source: DesktopShell.routeUrl.toString().length > 0 ? DesktopShell.routeUrl
                                                                   : (active ? "ProfilePlaceholderPage.qml" : "")
            }

            VIconButton {
                objectName: "showSidebarButton"
                visible: !DesktopShell.sidebar.visible
                x: 8
                y: Theme.pageHeaderTop
                z: 10
                iconName: "menu"
                tooltip: Strings.tr("show_sidebar")
                onClicked: DesktopShell.sidebar.setVisible(true)
            }
        }
    }

    // The stats card over the sidebar and pages, and alone in the gaming form.
    Loader {
        objectName: "floatingOverlay"
        anchors.fill: body
        z: 20
        active: shell.hasOverlayCard && DesktopShell.overlayEnabled && !shell.hudOnly
        source: active ? DesktopShell.overlayCardUrl : ""
        onLoaded: item.hudForm = false
    }
    Loader {
        objectName: "hudOverlay"
        anchors.fill: parent
        active: shell.hasOverlayCard && shell.hudOnly
        source: active ? DesktopShell.overlayCardUrl : ""
        onLoaded: item.hudForm = true
    }

    // The account menu and the sign-out sheet are built when first opened.
    LazyPopup {
        id: accountMenu
        host: shell
        Basic.Menu {
            width: 220
            padding: 6
            background: Rectangle {
                color: Theme.surface
                radius: Theme.radius
                border.color: Theme.border
            }
            delegate: Basic.MenuItem {
                id: menuItem
                objectName: menuItem.action ? menuItem.action.objectName : ""
                implicitHeight: 38
                contentItem: Row {
                    spacing: 10
                    leftPadding: 4
                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: menuItem.action ? (menuItem.action.icon.name ?? "") : ""
                        size: 18
                        color: menuItem.objectName === "signout" ? Theme.danger : Theme.textMuted
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: menuItem.text
                        color: menuItem.objectName === "signout" ? Theme.danger : Theme.text
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fontSizeBody
                    }
                }
                background: Rectangle {
                    radius: Theme.radiusSmall
                    color: menuItem.highlighted ? Theme.surfaceHover : "transparent"
                }
            }
            Basic.Action {
                objectName: "profileMenuItem"
                text: Strings.tr("profile")
                icon.name: "person_outline"
                onTriggered: DesktopShell.openProfile()
            }
            Basic.Action {
                text: Strings.tr("nav_settings")
                icon.name: "settings"
                onTriggered: DesktopShell.navigateToValue("settings")
            }
            Basic.MenuSeparator {
                contentItem: Rectangle { implicitHeight: 1; color: Theme.border }
            }
            Basic.MenuItem {
                id: signOutItem
                objectName: "signout"
                text: Strings.tr("sign_out")
                action: Basic.Action { icon.name: "logout" }
                onTriggered: signOutSheet.open()
            }
        }
    }

    LazyPopup {
        id: signOutSheet
        objectName: "signOutSheet"
        host: shell
        VSheet {
            title: Strings.tr("sign_out_confirm_title")
            message: Strings.tr("sign_out_confirm_message")
            note: Strings.tr("you_can_sign_back_in_anytime")
            confirmLabel: Strings.tr("sign_out")
            destructive: true
            onConfirmed: DesktopShell.confirmSignOut(sidebar.visible)
        }
    }
}
