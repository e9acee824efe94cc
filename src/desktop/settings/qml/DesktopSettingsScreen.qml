import QtQuick
import QtQuick.Controls.Basic as Basic
import Velstrom.Ui
import Velstrom.Overlay
import Velstrom.Settings

// The settings page: language, appearance, the PC agent, Windows, updates,
// the stats overlay and the alerts, in one scrolling column.
Rectangle {
    id: page
    objectName: "settingsPage"
    property var navItem
    readonly property var vm: SettingsPage
    // Lets a screenshot or a test scroll the page.
    property alias scroller: scroller

    color: Theme.pageBackground

    Text {
        id: pageTitle
        objectName: "pageTitle"
        x: Theme.pagePadding
        y: Theme.pageHeaderTop
        width: parent.width - 2 * Theme.pagePadding
        horizontalAlignment: Text.AlignLeft
        height: Theme.pageHeaderHeight
        verticalAlignment: Text.AlignVCenter
        text: Strings.tr("settings")
        elide: Text.ElideRight
        color: Theme.text
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontSizeTitle + 2
        font.weight: Font.DemiBold
    }
    Text {
        id: subtitle
        x: Theme.pagePadding
        anchors.top: pageTitle.bottom
        width: parent.width - 2 * Theme.pagePadding
        horizontalAlignment: Text.AlignLeft
        text: Strings.tr("settings_subtitle")
        elide: Text.ElideRight
        color: Theme.textMuted
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontSizeBody
    }

    Basic.ScrollView {
        id: scroller
        objectName: "pageScroller"
        anchors.top: subtitle.bottom
        anchors.topMargin: 18
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentWidth: availableWidth
        clip: true

        Column {
            id: sections
            x: Theme.pagePadding
            width: Math.min(720, scroller.availableWidth - 2 * Theme.pagePadding)
            spacing: 26
            bottomPadding: 32

            SettingsSection {
                width: parent.width
                title: Strings.tr("language")
                VCard {
                    width: parent.width
                    height: languageColumn.implicitHeight + 2 * padding
                    Column {
                        id: languageColumn
                        width: parent.width
                        spacing: 12
                        SettingsRow {
                            width: parent.width
                            iconName: "translate"
                            title: Strings.tr("language_title")
                            subtitle: Strings.tr("language_body")
                            chevron: false
                            hoverEnabled: false
                        }
                        LanguageSwitcher {
                            compact: true
                        }
                    }
                }
            }

            SettingsSection {
                width: parent.width
                title: Strings.tr("appearance")
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignLeft
                    text: Strings.tr("appearance_section_body")
                    wrapMode: Text.WordWrap
                    color: Theme.textMuted
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fontSizeBody
                }
                AppearanceSettingsPanel {
                    width: parent.width
                }
            }

            SettingsSection {
                width: parent.width
                title: Strings.tr("pc_agent")
                VCard {
                    width: parent.width
                    height: agentColumn.implicitHeight + 2 * padding
                    Column {
                        id: agentColumn
                        width: parent.width
                        spacing: 4
                        SettingsRow {
                            objectName: "agentStatusRow"
                            width: parent.width
                            iconName: page.vm.agentOnline ? "check_circle" : "error"
                            iconColor: page.vm.agentOnline ? Theme.online : Theme.danger
                            title: Strings.tr(page.vm.agentOnline ? "agent_running" : "agent_offline")
                            subtitle: Strings.tr(page.vm.agentOnline ? "agent_running_sub" : "agent_offline_sub")
                            chevron: false
                            hoverEnabled: false
                        }
                        SettingsRow {
                            objectName: "restartAgentRow"
                            width: parent.width
                            iconName: "restart_alt"
                            title: Strings.tr("restart_agent")
                            subtitle: Strings.tr("restart_agent_sub")
                            busy: page.vm.restarting
                            enabled: !page.vm.restarting
                            onClicked: page.vm.restartAgent()
                        }
                    }
                }
            }

            SettingsSection {
                width: parent.width
                title: Strings.tr("windows")
                DesktopWindowsSetupPanel {
                    width: parent.width
                }
            }

            SettingsSection {
                width: parent.width
                title: Strings.tr("app_section")
                VCard {
                    width: parent.width
                    height: updateRow.implicitHeight + 2 * padding
                    SettingsRow {
                        id: updateRow
                        objectName: "checkUpdatesRow"
                        width: parent.width
                        iconName: "system_update"
                        title: Strings.tr("check_updates")
                        subtitle: page.vm.updateCheckAvailable
                                  ? Strings.tr("check_updates_sub", { name: page.vm.updateHost })
                                  : "Checking for updates isn't available in this build yet."
                        busy: page.vm.checkingUpdates
                        enabled: page.vm.updateCheckAvailable && !page.vm.checkingUpdates
                        chevron: page.vm.updateCheckAvailable
                        onClicked: page.vm.checkForUpdates()
                    }
                }
            }

            SettingsSection {
                width: parent.width
                title: Strings.tr("stats_overlay")
                DesktopOverlaySettingsPanel {
                    width: parent.width
                }
            }

            SettingsSection {
                width: parent.width
                title: Strings.tr("notifications")
                AlertSettingsCards {
                    width: parent.width
                }
            }
        }
    }
}
