import QtQuick
import Velstrom.Ui

// Page 5: create an account or sign in with e-mail; the provider buttons sit in the flow's footer.
Item {
    id: page

    property var flow
    property bool current: false
    readonly property bool wide: width >= 900

    onCurrentChanged: if (current) emailField.forceActiveFocus()

    function escaped(text) {
        // Markup characters escaped; blanks at the ends kept, as they join the pieces.
        return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/^ +| +$/g, "&nbsp;")
    }

    // Scrolls only when the error banner does not fit a small window.
    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, layout.height + 32)
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        // A banner that grows the page scrolls into view.
        onContentHeightChanged: if (!!page.flow && page.flow.hasError) contentY = Math.max(0, contentHeight - height)

    Grid {
        id: layout
        x: (scroller.width - width) / 2
        y: Math.max(16, (scroller.height - height) / 2)
        columns: page.wide ? 2 : 1
        columnSpacing: 56
        rowSpacing: 24
        readonly property real columnWidth: page.wide ? Math.min((page.width - 64 - columnSpacing) / 2, 440)
                                                      : Math.min(page.width - 64, 520)

        Column {
            width: layout.columnWidth
            spacing: 20
            OnboardingPageHeader {
                width: parent.width
                badge: Strings.tr("ob_account_badge")
                title: Strings.tr("ob_account_title")
                body: Strings.tr("create_a_free_account_to_sync_devices_ch_69d86ef3")
            }
            // One paragraph, so the text engine orders the pieces for either language.
            Text {
                objectName: "legalLine"
                width: parent.width
                textFormat: Text.StyledText
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignLeft
                color: Theme.textMuted
                linkColor: Theme.accent
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSizeLabel
                lineHeight: 1.2
                text: page.escaped(Strings.tr("ob_account_legal_prefix"))
                      + "<a href=\"terms\">" + page.escaped(Strings.tr("terms_conditions")) + "</a>"
                      + page.escaped(Strings.tr("ob_account_legal_and"))
                      + "<a href=\"privacy\">" + page.escaped(Strings.tr("privacy_policy")) + "</a>"
                onLinkActivated: (link) => link === "terms" ? page.flow.openTerms() : page.flow.openPrivacy()
                HoverHandler { cursorShape: parent.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.ArrowCursor }
            }
        }

        Column {
            width: layout.columnWidth
            spacing: 12

            Row {
                width: parent.width
                spacing: 12
                Rectangle { width: (parent.width - orLabel.width - 24) / 2; height: 1; color: Theme.border; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    id: orLabel
                    text: Strings.tr("or_email")
                    color: Theme.textFaint
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fontSizeCaption
                }
                Rectangle { width: (parent.width - orLabel.width - 24) / 2; height: 1; color: Theme.border; anchors.verticalCenter: parent.verticalCenter }
            }
            VTextField {
                id: emailField
                objectName: "emailField"
                width: parent.width
                implicitHeight: 46
                iconName: "mail"
                placeholderText: Strings.tr("email_hint")
                inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                enabled: !!page.flow && !page.flow.busy
                text: page.flow ? page.flow.email : ""
                onTextEdited: page.flow.email = text
                onAccepted: passwordField.forceActiveFocus()
            }
            VTextField {
                id: passwordField
                objectName: "passwordField"
                width: parent.width
                implicitHeight: 46
                iconName: "lock"
                placeholderText: Strings.tr("password_hint")
                echoMode: TextInput.Password
                enabled: !!page.flow && !page.flow.busy
                text: page.flow ? page.flow.password : ""
                onTextEdited: page.flow.password = text
                onAccepted: page.flow.signInMode ? page.flow.primary() : confirmField.forceActiveFocus()
            }
            VTextField {
                id: confirmField
                objectName: "confirmField"
                visible: !!page.flow && !page.flow.signInMode
                width: parent.width
                implicitHeight: 46
                iconName: "lock_reset"
                placeholderText: Strings.tr("confirm_hint")
                echoMode: TextInput.Password
                enabled: !!page.flow && !page.flow.busy
                text: page.flow ? page.flow.confirm : ""
                onTextEdited: page.flow.confirm = text
                onAccepted: page.flow.primary()
            }
            VelstromErrorBanner {
                objectName: "errorBanner"
                visible: !!page.flow && page.flow.hasError
                width: parent.width
                error: page.flow ? page.flow.error : ({})
            }
        }
    }
    }
}
