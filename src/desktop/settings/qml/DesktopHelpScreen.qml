import QtQuick
import QtQuick.Controls.Basic as Basic
import Velstrom.Ui
import Velstrom.Settings

// The help page: quick answers and the way to the website.
Rectangle {
    id: page
    objectName: "helpPage"
    property var navItem
    color: Theme.pageBackground

    readonly property var topics: [
        { icon: "wifi_off", title: "help_reach_title", body: "help_reach_body" },
        { icon: "smartphone", title: "help_pair_title", body: "help_pair_body" },
        { icon: "restart_alt", title: "help_agent_title", body: "help_agent_body" }
    ]

    VPageFrame {
        anchors.fill: parent
        color: "transparent"
        title: Strings.tr("nav_help_center")

        Basic.ScrollView {
            id: scroller
            anchors.fill: parent
            contentWidth: availableWidth
            clip: true

            Column {
                width: Math.min(720, scroller.availableWidth)
                spacing: 14
                bottomPadding: 24

                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignLeft
                    text: Strings.tr("help_center_body")
                    wrapMode: Text.WordWrap
                    color: Theme.textMuted
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fontSizeBody
                }
                Repeater {
                    model: page.topics
                    delegate: VCard {
                        required property var modelData
                        width: parent.width
                        height: topic.implicitHeight + 2 * padding
                        Row {
                            id: topic
                            width: parent.width
                            spacing: 14
                            Icon { id: topicIcon; name: modelData.icon; size: 22; color: Theme.accent }
                            Column {
                                width: parent.width - topicIcon.width - parent.spacing
                                spacing: 6
                                Text {
                                    width: parent.width
                                    horizontalAlignment: Text.AlignLeft
                                    text: Strings.tr(modelData.title)
                                    wrapMode: Text.WordWrap
                                    color: Theme.text
                                    font.family: Theme.fontFamily
                                    font.pixelSize: Theme.fontSizeHeading
                                    font.weight: Font.DemiBold
                                }
                                Text {
                                    width: parent.width
                                    horizontalAlignment: Text.AlignLeft
                                    text: Strings.tr(modelData.body)
                                    wrapMode: Text.WordWrap
                                    color: Theme.textMuted
                                    font.family: Theme.fontFamily
                                    font.pixelSize: Theme.fontSizeBody
                                    lineHeight: 1.2
                                }
                            }
                        }
                    }
                }
                VCard {
                    width: parent.width
                    height: websiteRow.implicitHeight + 2 * padding
                    SettingsRow {
                        id: websiteRow
                        objectName: "websiteRow"
                        width: parent.width
                        iconName: "public"
                        title: Strings.tr("website")
                        subtitle: HelpPage.website
                        onClicked: HelpPage.openWebsite()
                    }
                }
            }
        }
    }
}
