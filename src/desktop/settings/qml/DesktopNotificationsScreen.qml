import QtQuick
import QtQuick.Controls.Basic as Basic
import Velstrom.Ui
import Velstrom.Desktop
import Velstrom.Settings

// The alerts page: this PC's temperature warning and threshold, the
// connection alerts and a test notification.
Rectangle {
    id: page
    objectName: "notificationsPage"
    property var navItem

    color: Theme.pageBackground

    onVisibleChanged: if (visible) AlertSettings.load()

    // Opened over the settings page: the way back to it.
    VIconButton {
        id: back
        objectName: "backButton"
        x: Theme.pagePadding - 8
        y: Theme.pageHeaderTop
        iconName: "arrow_back"
        tooltip: Strings.tr("settings")
        onClicked: DesktopShell.closeRoute()
    }
    Text {
        id: pageTitle
        objectName: "pageTitle"
        x: back.x + back.width + 8
        y: Theme.pageHeaderTop
        width: parent.width - x - Theme.pagePadding
        horizontalAlignment: Text.AlignLeft
        height: Theme.pageHeaderHeight
        verticalAlignment: Text.AlignVCenter
        text: Strings.tr("notifications")
        elide: Text.ElideRight
        color: Theme.text
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontSizeTitle + 2
        font.weight: Font.DemiBold
    }

    Basic.ScrollView {
        id: scroller
        x: Theme.pagePadding
        y: Theme.pageBodyTop
        width: parent.width - 2 * x
        height: parent.height - y
        contentWidth: availableWidth
        clip: true

        AlertSettingsCards {
            width: Math.min(720, scroller.availableWidth)
            bottomPadding: 24
        }
    }
}
