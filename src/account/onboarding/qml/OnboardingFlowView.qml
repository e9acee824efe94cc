import QtQuick
import QtQuick.Controls.Basic as Basic
import Velstrom.Ui

// The onboarding window content: the top row, the sliding pages, the
// progress dots and the buttons. All rules live in the OnboardingFlow `flow`.
Item {
    id: view

    property var flow
    readonly property int step: flow ? flow.step : 0
    readonly property bool working: flow ? (flow.busy || flow.finishing) : false

    // Discord's button is Discord blue with white text; Google's follows the kit.
    component ProviderButton: VButton {
        id: providerButton
        property string provider
        kind: provider === "discord" ? "primary" : "secondary"
        enabled: !!view.flow && !view.flow.busy
        font.pixelSize: Theme.fontSizeLabel
        background: Rectangle {
            radius: Theme.radiusSmall + 2
            color: providerButton.provider === "discord" ? (providerButton.hovered ? "#4752C4" : "#5865F2")
                   : (providerButton.hovered ? Theme.surfaceHover : Theme.surfaceRaised)
            border.width: providerButton.provider === "discord" ? 0 : 1
            border.color: Theme.borderStrong
        }
        contentItem: Item {
            implicitHeight: label.implicitHeight
            Row {
                anchors.centerIn: parent
                width: Math.min(implicitWidth, parent.width - 16)
                spacing: 8
                ProviderMark {
                    id: mark
                    provider: providerButton.provider
                    width: 18
                    height: 18
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    id: label
                    width: Math.min(implicitWidth, providerButton.width - 16 - mark.width - 8 - 16)
                    text: providerButton.text
                    color: providerButton.provider === "discord" ? "#FFFFFF" : Theme.text
                    font: providerButton.font
                    elide: Text.ElideRight
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.pageBackground
    }

    Item {
        id: topRow
        width: parent.width
        height: 60

        VIconButton {
            objectName: "backButton"
            anchors.left: parent.left
            anchors.leftMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            iconName: "arrow_back"
            enabled: view.step > 0 && !view.working
            opacity: enabled ? 1 : 0.3
            onClicked: view.flow.back()
        }
        VButton {
            objectName: "skipButton"
            anchors.right: parent.right
            anchors.rightMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            visible: view.flow ? view.flow.showSkip : false
            kind: "ghost"
            text: Strings.tr("skip")
            onClicked: view.flow.skip()
        }
    }

    Item {
        id: viewport
        objectName: "pageViewport"
        anchors.top: topRow.bottom
        anchors.bottom: bottomBar.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottomMargin: 12
        clip: true

        Row {
            id: strip
            x: -view.step * viewport.width
            height: viewport.height
            Behavior on x {
                NumberAnimation { duration: Theme.duration(320); easing.type: Easing.OutCubic }
            }

            WelcomePage { width: viewport.width; height: viewport.height; flow: view.flow; current: view.step === 0 }
            PersonalizePage { width: viewport.width; height: viewport.height; flow: view.flow; current: view.step === 1 }
            AppsPage { width: viewport.width; height: viewport.height; flow: view.flow; current: view.step === 2 }
            NamePage { width: viewport.width; height: viewport.height; flow: view.flow; current: view.step === 3 }
            PhonePage { width: viewport.width; height: viewport.height; flow: view.flow; current: view.step === 4 }
            AccountPage { width: viewport.width; height: viewport.height; flow: view.flow; current: view.step === 5 }
            ReadyPage { width: viewport.width; height: viewport.height; flow: view.flow; current: view.step === 6 }
        }
    }

    Column {
        id: bottomBar
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 28
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width - 64, 460)
        spacing: 14

        Row {
            objectName: "progressDots"
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 6
            Repeater {
                model: view.flow ? view.flow.pageCount : 7
                Rectangle {
                    required property int index
                    width: index === view.step ? 22 : 6
                    height: 6
                    radius: 3
                    color: index === view.step ? Theme.accent
                           : index < view.step ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.45)
                           : Theme.borderStrong
                    Behavior on width { NumberAnimation { duration: Theme.duration(Theme.durationMedium); easing.type: Easing.OutCubic } }
                }
            }
        }

        VButton {
            id: primaryButton
            objectName: "primaryButton"
            width: parent.width
            implicitHeight: 46
            text: view.working ? "" : Strings.tr(view.flow ? view.flow.primaryLabelKey : "continue")
            enabled: view.flow ? view.flow.primaryEnabled && !view.working : false
            opacity: enabled || view.working ? 1 : 0.45
            onClicked: view.flow.primary()
            Spinner {
                anchors.centerIn: parent
                visible: view.working
                running: visible
                size: 22
                color: Theme.accentContent
            }
        }

        VButton {
            objectName: "secondaryButton"
            width: parent.width
            visible: view.flow ? view.flow.secondaryLabelKey.length > 0 : false
            kind: "secondary"
            text: visible ? Strings.tr(view.flow.secondaryLabelKey) : ""
            onClicked: view.flow.secondary()
        }

        // Phone page footer: a fresh code.
        VButton {
            objectName: "connectMobileButton"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: view.step === 4
            kind: "ghost"
            iconName: "refresh"
            text: Strings.tr("connect_mobile")
            enabled: view.flow ? !view.flow.loadingCode : false
            onClicked: view.flow.footer()
        }

        // Account page footer: the providers and the mode switch.
        Column {
            visible: view.step === 5
            width: parent.width
            spacing: 10

            Row {
                width: parent.width
                spacing: 10
                ProviderButton {
                    objectName: "discordButton"
                    provider: "discord"
                    width: (parent.width - 10) / 2
                    text: Strings.tr("continue_discord")
                    onClicked: view.flow.continueWithDiscord()
                }
                ProviderButton {
                    objectName: "googleButton"
                    provider: "google"
                    width: (parent.width - 10) / 2
                    text: Strings.tr("continue_google")
                    onClicked: view.flow.continueWithGoogle()
                }
            }
            Text {
                objectName: "modeSwitch"
                anchors.horizontalCenter: parent.horizontalCenter
                text: Strings.tr(!!view.flow && view.flow.signInMode ? "need_account" : "already_have_account")
                color: modeArea.containsMouse ? Theme.accentStrong : Theme.accent
                opacity: !!view.flow && view.flow.busy ? 0.45 : 1
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSizeLabel
                font.weight: Font.DemiBold
                MouseArea {
                    id: modeArea
                    anchors.fill: parent
                    anchors.margins: -6
                    hoverEnabled: true
                    enabled: view.flow ? !view.flow.busy : false
                    cursorShape: Qt.PointingHandCursor
                    onClicked: view.flow.toggleMode()
                }
            }
        }
    }

    MfaChallengeDialog {
        objectName: "mfaDialog"
        prompt: view.flow ? view.flow.mfaPrompt : null
    }
    AppearanceNoticeDialog {
        objectName: "appearanceNotice"
        flow: view.flow
    }
}
