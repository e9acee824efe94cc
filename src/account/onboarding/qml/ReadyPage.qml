import QtQuick
import Velstrom.Ui

// Page 6: the account is ready.
Item {
    id: page

    property var flow
    property bool current: false

    Column {
        width: Math.min(page.width - 64, 560)
        anchors.centerIn: parent
        spacing: 28

        Rectangle {
            width: 84
            height: 84
            radius: 42
            color: Theme.accentSoft
            border.color: Qt.rgba(0.831, 0.663, 0.302, 0.4)
            Icon {
                anchors.centerIn: parent
                name: "rocket_launch"
                size: 40
                color: Theme.accent
            }
        }
        OnboardingPageHeader {
            width: parent.width
            badge: Strings.tr("ob_ready_badge")
            title: page.flow ? Strings.tr(page.flow.readyTitleKey, { name: page.flow.name.trim() }) : ""
            body: page.flow ? Strings.tr(page.flow.readyBodyKey) : ""
        }
    }
}
