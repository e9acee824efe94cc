import QtQuick
import Velstrom.Ui

// Page 2: the PC's apps and games from the phone.
Item {
    id: page

    property var flow
    property bool current: false

    Column {
        width: Math.min(page.width - 64, 560)
        anchors.centerIn: parent
        spacing: 28

        OnboardingPageHeader {
            width: parent.width
            badge: Strings.tr("ob_apps_badge")
            title: Strings.tr("ob_apps_title")
            body: Strings.tr("ob_apps_body")
        }
        Column {
            width: parent.width
            spacing: 10
            OnboardingFeatureRow {
                width: parent.width
                iconName: "rocket_launch"
                title: Strings.tr("ob_apps_launch_title")
                subtitle: Strings.tr("ob_apps_launch_sub")
            }
            OnboardingFeatureRow {
                width: parent.width
                iconName: "apps"
                title: Strings.tr("ob_apps_library_title")
                subtitle: Strings.tr("ob_apps_library_sub")
            }
            OnboardingFeatureRow {
                width: parent.width
                iconName: "sports_esports"
                title: Strings.tr("ob_apps_games_title")
                subtitle: Strings.tr("ob_apps_games_sub")
            }
        }
    }
}
