import QtQuick
import Velstrom.Dashboard
import Velstrom.Ui

// What runs now, the launch history and the PC's activity. Wide: the two
// cards side by side, each scrolling on its own; narrow: one scrolling list
// with every history entry.
VPageFrame {
    id: page
    property var navItem
    readonly property var vm: PcPages.sessions
    readonly property bool wide: width >= 900
    title: Strings.tr("nav_sessions")
    refreshAction: function() { page.vm.refresh() }
    Component.onCompleted: vm.refresh()

    Spinner { anchors.centerIn: parent; visible: page.vm.loading; running: visible }

    Flickable {
        id: body
        objectName: "sessionsBody"
        visible: !page.vm.loading
        anchors.fill: parent
        contentHeight: layout.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        interactive: !page.wide && contentHeight > height
        Column {
            id: layout
            width: body.width
            spacing: 16
            Rectangle {
                width: parent.width; height: 56; radius: Theme.radius
                visible: page.vm.error.length > 0
                color: Qt.rgba(0.878, 0.322, 0.322, 0.12); border.color: Qt.rgba(0.878, 0.322, 0.322, 0.5)
                Icon { id: bannerIcon; x: 16; anchors.verticalCenter: parent.verticalCenter; name: "error_outline"; color: "#E05252" }
                Text {
                    anchors.left: bannerIcon.right; anchors.leftMargin: 10
                    anchors.right: parent.right; anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    text: page.vm.error; elide: Text.ElideRight
                    color: Theme.text; font.family: Theme.fontFamily; font.pixelSize: Theme.fontSizeLabel
                }
            }
            Item {
                width: parent.width
                readonly property real cardH: Math.max(320, Math.min(720, body.height - 24 - (page.vm.error.length > 0 ? 72 : 0)))
                height: page.wide ? cardH : sessionsCard.height + 16 + 360
                SessionsCard {
                    id: sessionsCard
                    objectName: "sessionsCard"
                    x: 0; y: 0
                    width: page.wide ? Math.round((parent.width - 16) * 5 / 9) : parent.width
                    height: page.wide ? parent.cardH : implicitHeight
                    wide: page.wide
                    vm: page.vm
                }
                Rectangle {
                    x: page.wide ? sessionsCard.width + 16 : 0
                    y: page.wide ? 0 : sessionsCard.height + 16
                    width: page.wide ? parent.width - sessionsCard.width - 16 : parent.width
                    height: page.wide ? parent.cardH : 360
                    radius: Theme.radiusLarge
                    color: Theme.surface
                    border.color: Theme.border
                    Text { id: feedTitle; x: 16; y: 14; text: Strings.tr("dh_activity_feed"); color: Theme.text; font.family: Theme.fontFamily; font.pixelSize: Theme.fontSizeHeading; font.weight: Font.DemiBold }
                    ActivityFeedList {
                        x: 12; y: feedTitle.y + feedTitle.height + 12
                        width: parent.width - 24
                        maxHeight: parent.height - y - 12
                        model: page.vm.feedModel
                        agentOnline: page.vm.online
                    }
                }
            }
        }
    }
}
