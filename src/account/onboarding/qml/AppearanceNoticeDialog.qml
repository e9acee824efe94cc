import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Controls as Controls
import Velstrom.Ui

// Tells the user that a restart gives the new appearance everywhere.
Basic.Popup {
    id: dialog

    property var flow

    modal: true
    anchors.centerIn: Controls.Overlay.overlay
    width: 400
    padding: 24
    closePolicy: Basic.Popup.CloseOnEscape | Basic.Popup.CloseOnPressOutside
    onClosed: if (flow) flow.dismissAppearanceNotice()

    function sync() {
        if (dialog.flow && dialog.flow.appearanceNoticeVisible)
            dialog.open()
        else
            dialog.close()
    }
    Component.onCompleted: sync()
    onFlowChanged: sync()
    Connections {
        target: dialog.flow ?? null
        ignoreUnknownSignals: true
        function onAppearanceNoticeVisibleChanged() { dialog.sync() }
    }

    Controls.Overlay.modal: Rectangle { color: Theme.scrim }

    background: Rectangle {
        color: Theme.surface
        radius: Theme.radiusLarge + 4
        border.color: Theme.border
    }

    contentItem: Column {
        spacing: 12
        Text {
            width: dialog.availableWidth
            text: Strings.tr("appearance_restart_title")
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeHeading + 1
            font.weight: Font.DemiBold
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignLeft
        }
        Text {
            width: dialog.availableWidth
            text: Strings.tr("appearance_restart_body")
            color: Theme.textMuted
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeBody
            wrapMode: Text.WordWrap
            lineHeight: 1.2
            horizontalAlignment: Text.AlignLeft
        }
        Item { width: 1; height: 6 }
        VButton {
            anchors.right: parent.right
            text: Strings.tr("ok")
            onClicked: dialog.close()
        }
    }
}
