import QtQuick
import QtQuick.Controls.Basic as Basic
import Velstrom.Ui
import Velstrom.Settings

// The beta feedback page: type, title, details and e-mail, the thank-you
// card once sent, and the community link.
Rectangle {
    id: page
    objectName: "feedbackPage"
    property var navItem
    readonly property var vm: FeedbackPage
    color: Theme.pageBackground

    onVisibleChanged: if (visible) vm.open()
    Component.onCompleted: if (visible) vm.open()

    VPageFrame {
        anchors.fill: parent
        color: "transparent"
        title: Strings.tr("beta_feedback")

        Basic.ScrollView {
            id: scroller
            anchors.fill: parent
            contentWidth: availableWidth
            clip: true

            Column {
                width: Math.min(720, scroller.availableWidth)
                spacing: 16
                bottomPadding: 24

                Column {
                    width: parent.width
                    spacing: 4
                    Text {
                        width: parent.width
                        horizontalAlignment: Text.AlignLeft
                        text: Strings.tr("help_shape_velstrom_before_launch_we_rea_665ab88f")
                        wrapMode: Text.WordWrap
                        color: Theme.textMuted
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fontSizeBody
                    }
                    Text {
                        objectName: "versionLabel"
                        visible: page.vm.versionLabel.length > 0
                        text: page.vm.versionLabel
                        color: Theme.textFaint
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fontSizeCaption
                    }
                }

                VCard {
                    objectName: "feedbackForm"
                    visible: !page.vm.sent
                    width: parent.width
                    height: form.implicitHeight + 2 * padding
                    Column {
                        id: form
                        width: parent.width
                        spacing: 12
                        enabled: !page.vm.sending
                        Text {
                            text: Strings.tr("type")
                            color: Theme.text
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.fontSizeBody
                            font.weight: Font.DemiBold
                        }
                        Flow {
                            width: parent.width
                            spacing: 8
                            Repeater {
                                model: page.vm.types
                                delegate: Rectangle {
                                    required property var modelData
                                    readonly property bool chosen: page.vm.type === modelData.value
                                    objectName: "typeChip_" + modelData.value
                                    width: chipIcon.width + chipText.implicitWidth + 34
                                    height: 34
                                    radius: 17
                                    opacity: form.enabled ? 1 : 0.45
                                    color: chosen ? Theme.accentSoft : Theme.surfaceRaised
                                    border.color: chosen ? Theme.accent : Theme.border
                                    Icon {
                                        id: chipIcon
                                        x: 14
                                        anchors.verticalCenter: parent.verticalCenter
                                        name: modelData.icon
                                        size: 16
                                        color: parent.chosen ? Theme.accent : Theme.textMuted
                                    }
                                    Text {
                                        id: chipText
                                        anchors.left: chipIcon.right
                                        anchors.leftMargin: 6
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: Strings.tr(modelData.key)
                                        color: parent.chosen ? Theme.text : Theme.textMuted
                                        font.family: Theme.fontFamily
                                        font.pixelSize: Theme.fontSizeLabel
                                        font.weight: parent.chosen ? Font.DemiBold : Font.Normal
                                    }
                                    MouseArea {
                                        anchors.fill: parent
                                        cursorShape: Qt.PointingHandCursor
                                        onClicked: page.vm.type = modelData.value
                                    }
                                }
                            }
                        }
                        VTextField {
                            objectName: "feedbackTitle"
                            width: parent.width
                            placeholderText: "Title"
                            text: page.vm.title
                            onTextEdited: page.vm.title = text
                        }
                        Rectangle {
                            width: parent.width
                            height: 5 * 20 + 20
                            radius: Theme.radiusSmall + 2
                            color: Theme.surfaceRaised
                            border.width: details.activeFocus ? 2 : 1
                            border.color: details.activeFocus ? Theme.accent : Theme.border
                            Basic.ScrollView {
                                anchors.fill: parent
                                anchors.margins: 2
                                Basic.TextArea {
                                    id: details
                                    objectName: "feedbackDetails"
                                    placeholderText: "Details (optional)"
                                    placeholderTextColor: Theme.textFaint
                                    wrapMode: TextEdit.Wrap
                                    color: Theme.text
                                    selectionColor: Theme.accentSoft
                                    font.family: Theme.fontFamily
                                    font.pixelSize: Theme.fontSizeBody
                                    background: null
                                    text: page.vm.details
                                    onTextChanged: if (text !== page.vm.details) page.vm.details = text
                                }
                            }
                        }
                        VTextField {
                            objectName: "feedbackEmail"
                            width: parent.width
                            iconName: "mail"
                            placeholderText: "Your email"
                            inputMethodHints: Qt.ImhEmailCharactersOnly
                            text: page.vm.email
                            onTextEdited: page.vm.email = text
                        }
                        VButton {
                            objectName: "sendFeedbackButton"
                            width: Math.max(implicitWidth, 180)
                            text: page.vm.sending ? "" : Strings.tr("send_feedback")
                            iconName: page.vm.sending ? "" : "send"
                            onClicked: page.vm.send()
                            Spinner {
                                anchors.centerIn: parent
                                visible: page.vm.sending
                                running: visible
                                size: 20
                                color: Theme.accentContent
                            }
                        }
                    }
                }

                VCard {
                    objectName: "thankYouCard"
                    visible: page.vm.sent
                    width: parent.width
                    height: thanks.implicitHeight + 2 * padding
                    Column {
                        id: thanks
                        width: parent.width
                        spacing: 10
                        Icon { name: "check_circle"; size: 40; color: Theme.success }
                        Text {
                            text: Strings.tr("thank_you")
                            color: Theme.text
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.fontSizeHeading + 2
                            font.weight: Font.DemiBold
                        }
                        Text {
                            width: parent.width
                            horizontalAlignment: Text.AlignLeft
                            text: "Your feedback was sent. We'll use it to improve Velstrom."
                            wrapMode: Text.WordWrap
                            color: Theme.textMuted
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.fontSizeBody
                        }
                        VButton {
                            objectName: "sendAnotherButton"
                            kind: "secondary"
                            text: Strings.tr("send_another")
                            onClicked: page.vm.sendAnother()
                        }
                    }
                }

                VCard {
                    width: parent.width
                    height: community.implicitHeight + 2 * padding
                    SettingsRow {
                        id: community
                        objectName: "communityRow"
                        width: parent.width
                        iconName: "forum"
                        title: Strings.tr("join_discord")
                        subtitle: Strings.tr("chat_with_the_community")
                        onClicked: page.vm.openCommunity()
                    }
                }
            }
        }
    }
}
