import QtQuick
import Velstrom.Dashboard
import QtQuick.Controls.Basic as Basic
import Velstrom.Ui
import Velstrom.Library

// Home: session, phones, recent launches, activity, storage and live figures.
VPageFrame {
    id: page
    property var navItem
    property var shell: null   // the shell, when hosted by it
    readonly property var vm: PcPages.dashboard
    title: Strings.tr("nav_home")
    refreshAction: function() { page.vm.refresh() }

    function navigate(destination) { if (shell) shell.navigateToValue(destination) }

    Spinner { anchors.centerIn: parent; visible: page.vm.loading; running: visible }

    Item {
        id: grid
        objectName: "dashboardGrid"
        visible: !page.vm.loading
        anchors.fill: parent
        readonly property real gap: 16
        readonly property real rightW: 0.27 * width
        readonly property real leftW: width - rightW - gap
        readonly property real topH: Math.max(185, Math.min(210, 0.26 * height))
        readonly property real bottomH: Math.max(140, Math.min(158, 0.185 * height))
        readonly property real middleH: height - topH - bottomH - 2 * gap

        SessionCard {
            x: 0; y: 0; width: grid.leftW; height: grid.topH
            session: page.vm.session
            onCloseRequested: page.vm.closeSession()
            onResumeRequested: page.vm.resumeSession()
        }
        LinkedPhonesPanel {
            x: grid.leftW + grid.gap; y: 0; width: grid.rightW; height: grid.topH
            phones: page.vm.phones
            error: page.vm.phonesError
            onNavigate: (destination) => page.navigate(destination)
            onRetry: page.vm.refresh()
        }
        DashCard {
            x: 0; y: grid.topH + grid.gap; width: grid.leftW; height: grid.middleH
            title: Strings.tr("dh_recent_games_apps")
            RecentLaunchRow { anchors.fill: parent; items: page.vm.recentItems; onLaunch: (entry) => page.vm.launchEntry(entry) }
        }
        DashCard {
            x: grid.leftW + grid.gap; y: grid.topH + grid.gap; width: grid.rightW; height: grid.middleH
            title: Strings.tr("dh_activity_feed")
            ActivityFeedList { width: parent.width; maxHeight: parent.height; model: page.vm.feedModel; agentOnline: page.vm.agentOnline }
        }
        DesktopStorageCard {
            x: 0; y: grid.height - grid.bottomH; width: grid.leftW; height: grid.bottomH
            drives: page.vm.drives
            agentOnline: page.vm.agentOnline
        }
        DesktopStatsPanel {
            x: grid.leftW + grid.gap; y: grid.height - grid.bottomH; width: grid.rightW; height: grid.bottomH
            stats: page.vm.stats
        }
    }
}
