import QtQuick
import Velstrom.Dashboard
import QtQuick.Controls.Basic as Basic
import Velstrom.Ui
import Velstrom.Library

// Home: session, phones, recent launches, activity, storage and live figures.
Rectangle {
    id: page
    property var navItem
    property var shell: null   // the shell, when hosted by it
    readonly property var vm: PcPages.dashboard
    readonly property real gap: 16
    readonly property real pad: 24
    readonly property real innerW: width - 2 * pad
    readonly property real innerH: height - pad - 64
    readonly property real rightW: 0.27 * innerW
    readonly property real leftW: innerW - rightW - gap
    readonly property real topH: Math.max(185, Math.min(210, 0.26 * innerH))
    readonly property real bottomH: Math.max(140, Math.min(158, 0.185 * innerH))
    readonly property real middleH: innerH - topH - bottomH - 2 * gap
    color: Theme.pageBackground

    function navigate(destination) { if (shell) shell.navigateToValue(destination) }

    Text {
        id: title
        x: page.pad; y: 16
        text: Strings.tr("nav_home")
        color: Theme.text
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontSizeTitle + 2
        font.weight: Font.DemiBold
    }
    VIconButton {
        anchors.right: parent.right; anchors.rightMargin: page.pad
        anchors.verticalCenter: title.verticalCenter
        iconName: "refresh"
        onClicked: page.vm.refresh()
    }

    Spinner { anchors.centerIn: parent; visible: page.vm.loading; running: visible }

    Item {
        visible: !page.vm.loading
        x: page.pad; y: 64
        width: page.innerW; height: page.innerH

        SessionCard {
            x: 0; y: 0; width: page.leftW; height: page.topH
            session: page.vm.session
            onCloseRequested: page.vm.closeSession()
            onResumeRequested: page.vm.resumeSession()
        }
        LinkedPhonesPanel {
            x: page.leftW + page.gap; y: 0; width: page.rightW; height: page.topH
            phones: page.vm.phones
            onNavigate: (destination) => page.navigate(destination)
        }
        DashCard {
            x: 0; y: page.topH + page.gap; width: page.leftW; height: page.middleH
            title: Strings.tr("dh_recent_games_apps")
            RecentLaunchRow { anchors.fill: parent; items: page.vm.recentItems; onLaunch: (entry) => page.vm.launchEntry(entry) }
        }
        DashCard {
            x: page.leftW + page.gap; y: page.topH + page.gap; width: page.rightW; height: page.middleH
            title: Strings.tr("dh_activity_feed")
            ActivityFeedList { anchors.fill: parent; model: page.vm.feedItems; agentOnline: page.vm.agentOnline }
        }
        DesktopStorageCard {
            x: 0; y: page.innerH - page.bottomH; width: page.leftW; height: page.bottomH
            drives: page.vm.drives
            agentOnline: page.vm.agentOnline
        }
        DesktopStatsPanel {
            x: page.leftW + page.gap; y: page.innerH - page.bottomH; width: page.rightW; height: page.bottomH
            stats: page.vm.stats
        }
    }
}
