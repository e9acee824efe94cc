import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Controls as Controls

// A modal confirmation sheet: title, message, an optional note and two actions.
Basic.Popup {
    id: sheet

    property string title
    property string message
    property string note
    property string confirmLabel
    property string cancelLabel: Strings.tr("cancel")
    property bool destructive: false
    signal confirmed()

    modal: true
    focus: true
    anchors.centerIn: Controls.Overlay.overlay
    width: 420
    padding: 24
    closePolicy: Basic.Popup.CloseOnEscape | Basic.Popup.CloseOnPressOutside

    Controls.Overlay.modal: Rectangle { color: Theme.scrim }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: Theme.duration(Theme.durationShort) }
        NumberAnimation { property: "scale"; from: 0.96; to: 1; duration: Theme.duration(Theme.durationMedium); easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: Theme.duration(Theme.durationShort) }
    }

    background: Rectangle {
        color: Theme.surface
        radius: Theme.radiusLarge + 4
        border.color: Theme.border
    }

    contentItem: Column {
        spacing: 12
        Text {
            width: sheet.availableWidth
            text: sheet.title
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeHeading + 1
            font.weight: Font.DemiBold
            wrapMode: Text.WordWrap
        }
        Text {
            width: sheet.availableWidth
            text: sheet.message
            visible: text.length > 0
            color: Theme.textMuted
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeBody
            wrapMode: Text.WordWrap
            lineHeight: 1.2
        }
        Text {
            width: sheet.availableWidth
            text: sheet.note
            visible: text.length > 0
            color: Theme.textFaint
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeCaption
            wrapMode: Text.WordWrap
        }
        Item { width: 1; height: 8 }
        Row {
            anchors.right: parent.right
            spacing: 10
            VButton {
                kind: "secondary"
                text: sheet.cancelLabel
                onClicked: sheet.close()
            }
            VButton {
                kind: sheet.destructive ? "danger" : "primary"
                text: sheet.confirmLabel
                onClicked: {
                    sheet.close()
                    sheet.confirmed()
                }
            }
        }
    }
}
