import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Controls as Controls
import Velstrom.Ui
import Velstrom.Settings

// The temperature threshold: a number field, Cancel and Save. Save hands the
// text to the view-model, which stores only a whole number within bounds.
Basic.Popup {
    id: dialog
    objectName: "thresholdDialog"

    modal: true
    focus: true
    anchors.centerIn: Controls.Overlay.overlay
    width: 380
    padding: 24
    closePolicy: Basic.Popup.CloseOnEscape | Basic.Popup.CloseOnPressOutside
    Controls.Overlay.modal: Rectangle { color: Theme.scrim }

    onOpened: {
        field.text = String(AlertSettings.threshold)
        field.selectAll()
        field.forceActiveFocus()
    }

    background: Rectangle {
        color: Theme.surface
        radius: Theme.radiusLarge + 4
        border.color: Theme.border
    }

    contentItem: Column {
        spacing: 14
        Text {
            width: dialog.availableWidth
            horizontalAlignment: Text.AlignLeft
            text: Strings.tr("temperature_threshold")
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeHeading + 1
            font.weight: Font.DemiBold
        }
        VTextField {
            id: field
            objectName: "thresholdField"
            width: dialog.availableWidth
            inputMethodHints: Qt.ImhDigitsOnly
            placeholderText: AlertSettings.minThreshold + "–" + AlertSettings.maxThreshold + "°"
            onAccepted: save.clicked()
        }
        Row {
            anchors.right: parent.right
            spacing: 10
            VButton {
                objectName: "thresholdCancel"
                kind: "secondary"
                text: Strings.tr("cancel")
                onClicked: dialog.close()
            }
            VButton {
                id: save
                objectName: "thresholdSave"
                text: Strings.tr("save")
                onClicked: {
                    AlertSettings.saveThreshold(field.text)
                    dialog.close()
                }
            }
        }
    }
}
