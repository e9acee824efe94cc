import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Controls as Controls
import Velstrom.Ui

// The second-factor challenge. It opens while `prompt` asks for a code and
// cannot be dismissed by a click outside; Cancel or Verify answers it.
Basic.Popup {
    id: dialog

    property var prompt

    modal: true
    focus: true
    anchors.centerIn: Controls.Overlay.overlay
    width: 420
    padding: 24
    closePolicy: Basic.Popup.NoAutoClose

    Controls.Overlay.modal: Rectangle { color: Theme.scrim }

    function sync() {
        if (dialog.prompt && dialog.prompt.open)
            dialog.open()
        else
            dialog.close()
    }
    Component.onCompleted: sync()
    onPromptChanged: sync()
    Connections {
        target: dialog.prompt ?? null
        ignoreUnknownSignals: true
        function onOpenChanged() { dialog.sync() }
    }

    onOpened: {
        codeField.text = ""
        codeField.forceActiveFocus()
    }

    function submit() {
        if (dialog.prompt)
            dialog.prompt.submit(codeField.text)
    }

    background: Rectangle {
        color: Theme.surface
        radius: Theme.radiusLarge + 4
        border.color: Theme.border
    }

    contentItem: Column {
        spacing: 14
        Row {
            spacing: 12
            Rectangle {
                width: 40
                height: 40
                radius: 12
                color: Theme.accentSoft
                Icon {
                    anchors.centerIn: parent
                    name: "verified_user"
                    size: 22
                    color: Theme.accent
                }
            }
            Text {
                width: dialog.availableWidth - 52
                anchors.verticalCenter: parent.verticalCenter
                text: Strings.tr("mfa_challenge_title")
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSizeHeading + 1
                font.weight: Font.DemiBold
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignLeft
            }
        }
        Text {
            width: dialog.availableWidth
            text: Strings.tr("mfa_challenge_body")
            color: Theme.textMuted
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeBody
            wrapMode: Text.WordWrap
            lineHeight: 1.2
            horizontalAlignment: Text.AlignLeft
        }
        VTextField {
            id: codeField
            objectName: "mfaCodeField"
            width: dialog.availableWidth
            implicitHeight: 52
            placeholderText: "000000"
            // Room for a pasted code with spaces; the edit handler keeps the digits only.
            maximumLength: 32
            inputMethodHints: Qt.ImhDigitsOnly
            onTextEdited: {
                if (!dialog.prompt)
                    return
                const digits = dialog.prompt.fieldText(text)
                if (digits !== text)
                    text = digits
            }
            font.family: "Noto Sans Mono"
            font.pixelSize: 24
            font.letterSpacing: 6
            onAccepted: dialog.submit()
        }
        Text {
            objectName: "mfaInvalidCode"
            width: dialog.availableWidth
            visible: dialog.prompt ? dialog.prompt.invalidCode : false
            text: Strings.tr("mfa_invalid_code")
            color: Theme.danger
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeLabel
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignLeft
        }
        Item { width: 1; height: 4 }
        Row {
            anchors.right: parent.right
            spacing: 10
            VButton {
                kind: "secondary"
                text: Strings.tr("cancel")
                onClicked: if (dialog.prompt) dialog.prompt.cancel()
            }
            VButton {
                objectName: "mfaVerifyButton"
                text: Strings.tr("mfa_verify")
                onClicked: dialog.submit()
            }
        }
    }
}
