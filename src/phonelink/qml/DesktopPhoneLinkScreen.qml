import QtQuick
import Velstrom.Ui
import Velstrom.PhoneLink
import Velstrom.PhoneMedia

// The phone page: the hub with the main phone and one panel at a time.
VPageFrame {
    id: page
    property var navItem
    readonly property var vm: PhoneLinkModel
    readonly property string panel: vm.panel
    readonly property var titles: ({
        hub: "nav_phone", notifications: "phone_notifications", photos: "phone_photos", sms: "phone_sms",
        calls: "phone_calls", messages: "phone_messages", screen: "phone_screen", camera: "phone_camera"
    })

    color: "transparent"
    readonly property bool threadOpen: panel === "sms" && vm.sms !== null && vm.sms.openAddress.length > 0
    title: threadOpen ? vm.sms.openAddress : Strings.tr(titles[panel] ?? "nav_phone")
    // The live panels run their own loop.
    refreshAction: panel !== "screen" && panel !== "camera" ? function() { page.vm.refresh() } : null
    trailing: panel === "hub" ? null : actionsComponent

    // The shell keeps every page alive and enables only the current one.
    onEnabledChanged: vm.setShown(enabled)
    Component.onCompleted: vm.setShown(enabled)

    Component {
        id: actionsComponent
        Row {
            spacing: 8
            VButton {
                objectName: "backButton"
                kind: "secondary"
                iconName: "arrow_back"
                text: Strings.tr(page.threadOpen ? "phone_threads" : "phone_hub")
                onClicked: page.vm.back()
            }
            VButton {
                objectName: "syncButton"
                readonly property var panelModel: page.panel === "sms" ? page.vm.sms : page.panel === "calls" ? page.vm.calls : null
                visible: panelModel !== null
                kind: "secondary"
                iconName: "sync"
                text: Strings.tr(panelModel && panelModel.syncing ? "phone_syncing" : "phone_sync")
                enabled: panelModel !== null && !panelModel.syncing
                onClicked: panelModel.requestSyncNow()
            }
            VButton {
                objectName: "smsClearButton"
                visible: page.panel === "sms" && page.vm.sms !== null
                kind: "secondary"
                iconName: "delete_sweep"
                text: Strings.tr("phone_clear")
                enabled: page.vm.sms !== null && page.vm.sms.messageCount > 0
                onClicked: page.vm.sms.requestClear()
            }
            VButton {
                objectName: "refreshGalleryButton"
                visible: page.panel === "photos" && page.vm.photos !== null
                kind: "secondary"
                iconName: "refresh"
                text: Strings.tr(page.vm.photos && page.vm.photos.catalogRequesting ? "phone_loading" : "phone_refresh_gallery")
                enabled: page.vm.photos !== null && !page.vm.photos.catalogRequesting
                onClicked: page.vm.photos.requestRefreshGallery()
            }
            VButton {
                objectName: "clearButton"
                visible: page.panel === "notifications"
                kind: "secondary"
                iconName: "delete_sweep"
                text: Strings.tr("phone_clear")
                enabled: page.vm.notifications.count > 0
                onClicked: page.vm.clear()
            }
        }
    }

    Spinner {
        anchors.centerIn: parent
        visible: page.vm.loadingPhones
        running: visible && page.enabled
    }

    Loader {
        anchors.fill: parent
        active: !page.vm.loadingPhones
        sourceComponent: page.panel === "hub" ? hubPanel
                         : page.panel === "notifications" ? notificationsPanel
                         : page.panel === "messages" ? messagesPanel
                         : page.panel === "screen" ? screenPanel
                         : page.panel === "camera" ? cameraPanel
                         : page.panel === "sms" && page.vm.sms ? smsPanel
                         : page.panel === "calls" && page.vm.calls ? callsPanel
                         : page.panel === "photos" && page.vm.photos ? photosPanel
                         : placeholderPanel
    }

    Component { id: hubPanel; PhoneHubPanel { vm: page.vm } }
    Component { id: notificationsPanel; PhoneNotificationsPanel { model: page.vm.notifications } }
    Component { id: messagesPanel; PhoneMessagesPanel { vm: page.vm; onOpenSms: page.vm.open("sms") } }
    Component { id: screenPanel; PhoneLiveFrameView { objectName: "screenView"; live: page.vm.screen } }
    Component { id: cameraPanel; PhoneLiveFrameView { objectName: "cameraView"; live: page.vm.camera } }
    Component { id: smsPanel; PhoneSmsPanel { vm: page.vm.sms } }
    Component { id: callsPanel; PhoneCallsPanel { vm: page.vm.calls } }
    Component { id: photosPanel; PhonePhotosPanel { vm: page.vm.photos } }
    Component {
        id: placeholderPanel
        PhonePanelPlaceholder {
            iconName: page.panel === "photos" ? "photo_library" : page.panel === "sms" ? "sms" : "call"
            title: page.title
        }
    }
}
