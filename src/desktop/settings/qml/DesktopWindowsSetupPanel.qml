import QtQuick
import Velstrom.Ui
import Velstrom.Settings

// What starts with the session, pinning to the taskbar, and the system's
// start-up list.
VCard {
    id: panel
    readonly property var vm: WindowsSetupPanel
    readonly property var choices: [
        { mode: "off", title: "off", subtitle: "start_velstrom_manually" },
        { mode: "agentOnly", title: "agent_only_recommended", subtitle: "background_service_only_needed_for_remot_b3214e27" },
        { mode: "fullApp", title: "full_velstrom_app", subtitle: "opens_the_desktop_window_at_login" }
    ]

    implicitHeight: column.implicitHeight + 2 * padding
    height: implicitHeight
    Component.onCompleted: vm.load()

    Column {
        id: column
        width: parent.width
        spacing: 6

        Text {
            text: Strings.tr("when_windows_starts")
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeBody
            font.weight: Font.DemiBold
            bottomPadding: 4
        }
        Repeater {
            model: panel.choices
            delegate: SettingsRow {
                required property var modelData
                objectName: "startupChoice_" + modelData.mode
                width: column.width
                enabled: !panel.vm.loading && !panel.vm.changingMode
                iconName: panel.vm.mode === modelData.mode ? "radio_button_checked" : "radio_button_unchecked"
                iconColor: panel.vm.mode === modelData.mode ? Theme.accent : Theme.textFaint
                title: Strings.tr(modelData.title)
                subtitle: Strings.tr(modelData.subtitle)
                chevron: false
                onClicked: panel.vm.chooseMode(modelData.mode)
            }
        }
        Rectangle { width: parent.width; height: 1; color: Theme.border }
        SettingsRow {
            objectName: "pinRow"
            width: parent.width
            iconName: "push_pin"
            title: Strings.tr("pin_to_taskbar")
            subtitle: panel.vm.pinned ? "Velstrom is on your taskbar" : "Add Velstrom to the taskbar"
            busy: panel.vm.pinning
            trailing: Component {
                VButton {
                    objectName: "pinButton"
                    kind: panel.vm.pinned ? "secondary" : "primary"
                    height: 32
                    enabled: !panel.vm.pinned && !panel.vm.loading
                    text: panel.vm.pinned ? "Pinned" : "Pin"
                    onClicked: panel.vm.pin()
                }
            }
            onClicked: if (!panel.vm.pinned && !panel.vm.pinning) panel.vm.pin()
        }
        SettingsRow {
            objectName: "startupAppsRow"
            width: parent.width
            iconName: "open_in_new"
            title: Strings.tr("open_startup_apps_in_windows")
            subtitle: Strings.tr("verify_velstrom_appears_in_the_system_st_ea19d5c1")
            onClicked: panel.vm.openStartupApps()
        }
    }
}
