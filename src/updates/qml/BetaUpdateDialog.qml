import QtQuick
import Velstrom.Ui
import Velstrom.Updates

// The update dialog over a 72 % black backdrop: the offer, what's new, the
// download's progress and error, Later and Install update.
Item {
    id: dialog
    objectName: "betaUpdateDialog"

    readonly property var model: BetaUpdateDialogModel
    readonly property bool shown: model.open
    // The indeterminate bar moves only while it is seen and motion is wanted.
    readonly property bool sweeping: shown && model.busy && !model.progressDeterminate && !Theme.reducedMotion

    visible: opacity > 0
    opacity: shown ? 1 : 0
    z: 1000
    Behavior on opacity {
        NumberAnimation { duration: Theme.duration(220); easing.type: Easing.OutCubic }
    }

    Rectangle {
        objectName: "betaUpdateBackdrop"
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.72)
        MouseArea {
            anchors.fill: parent
            enabled: dialog.shown
            onClicked: dialog.model.backdropClicked()
        }
    }

    Rectangle {
        id: card
        objectName: "betaUpdateCard"
        anchors.centerIn: parent
        width: Math.min(460, parent.width - 48)
        height: body.implicitHeight + 48
        radius: Theme.radiusLarge + 4
        color: Theme.surface
        border.color: Theme.border
        scale: dialog.shown ? 1 : 0.96
        Behavior on scale {
            NumberAnimation { duration: Theme.duration(220); easing.type: Easing.OutCubic }
        }
        // Clicks on the card never reach the backdrop.
        MouseArea { anchors.fill: parent }

        Column {
            id: body
            x: 24
            y: 24
            width: card.width - 48
            spacing: 14

            Item {
                width: parent.width
                height: header.implicitHeight
                Column {
                    id: header
                    anchors.left: parent.left
                    anchors.right: closeButton.left
                    anchors.rightMargin: 8
                    spacing: 4
                    Text {
                        text: Strings.tr("update_software_update")
                        color: Theme.accent
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fontSizeCaption
                        font.weight: Font.DemiBold
                        font.letterSpacing: Strings.spacing(1.2)
                    }
                    Text {
                        width: parent.width
                        horizontalAlignment: Text.AlignLeft
                        text: Strings.tr("beta_update_available")
                        color: Theme.text
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fontSizeTitle
                        font.weight: Font.DemiBold
                        wrapMode: Text.Wrap
                    }
                }
                VIconButton {
                    id: closeButton
                    objectName: "betaUpdateClose"
                    anchors.right: parent.right
                    anchors.top: parent.top
                    visible: dialog.model.closable
                    iconName: "close"
                    tooltip: Strings.tr("later")
                    onClicked: dialog.model.later()
                }
            }

            Flow {
                width: parent.width
                spacing: 8
                Repeater {
                    model: [
                        Strings.tr("update_chip_offered", { version: dialog.model.version, build: dialog.model.build }),
                        Strings.tr("update_chip_current",
                                   { version: dialog.model.currentVersion, build: dialog.model.currentBuild })
                    ]
                    delegate: Rectangle {
                        required property string modelData
                        required property int index
                        height: 28
                        width: chipText.implicitWidth + 24
                        radius: 14
                        color: index === 0 ? Theme.accentSoft : Theme.surfaceRaised
                        border.color: index === 0 ? Theme.accent : Theme.border
                        Text {
                            id: chipText
                            anchors.centerIn: parent
                            text: parent.modelData
                            color: index === 0 ? Theme.accentStrong : Theme.textMuted
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.fontSizeLabel
                        }
                    }
                }
            }

            Text {
                text: Strings.tr("update_whats_new")
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSizeBody
                font.weight: Font.DemiBold
            }
            Text {
                objectName: "betaUpdateNotes"
                width: parent.width
                horizontalAlignment: Text.AlignLeft
                text: dialog.model.notes.length > 0 ? dialog.model.notes : Strings.tr("update_notes_default")
                color: Theme.textMuted
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSizeBody
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                maximumLineCount: 10
                elide: Text.ElideRight
            }

            Column {
                width: parent.width
                spacing: 8
                visible: dialog.model.busy

                Rectangle {
                    id: track
                    objectName: "betaUpdateProgress"
                    width: parent.width
                    height: 6
                    radius: 3
                    color: Theme.surfaceRaised
                    clip: true
                    Rectangle {
                        visible: dialog.model.progressDeterminate
                        height: parent.height
                        radius: 3
                        width: parent.width * dialog.model.progress
                        color: Theme.accent
                    }
                    Rectangle {
                        id: sweep
                        visible: !dialog.model.progressDeterminate
                        height: parent.height
                        radius: 3
                        // Without motion the whole track glows instead of a segment moving.
                        width: dialog.sweeping ? parent.width * 0.3 : parent.width
                        color: dialog.sweeping ? Theme.accent : Qt.rgba(0.831, 0.663, 0.302, 0.45)
                        NumberAnimation on x {
                            running: dialog.sweeping
                            from: -sweep.width
                            to: track.width
                            duration: 1200
                            loops: Animation.Infinite
                        }
                    }
                }
                Text {
                    objectName: "betaUpdateStatus"
                    width: parent.width
                    horizontalAlignment: Text.AlignLeft
                    text: dialog.model.installing ? Strings.tr("update_applying")
                                                  : Strings.tr("update_downloading",
                                                               { percent: dialog.model.progressPercent })
                    color: Theme.textMuted
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fontSizeLabel
                }
            }

            VelstromErrorBanner {
                objectName: "betaUpdateError"
                width: parent.width
                visible: dialog.model.hasError
                error: dialog.model.error
            }

            Row {
                anchors.right: parent.right
                spacing: 10
                VButton {
                    objectName: "betaUpdateLater"
                    visible: dialog.model.closable
                    kind: "secondary"
                    text: Strings.tr("later")
                    onClicked: dialog.model.later()
                }
                VButton {
                    objectName: "betaUpdateCancel"
                    visible: dialog.model.updating && !dialog.model.installing
                    kind: "secondary"
                    text: Strings.tr("update_cancel_download")
                    onClicked: dialog.model.cancelDownload()
                }
                VButton {
                    objectName: "betaUpdateInstall"
                    visible: !dialog.model.busy
                    text: Strings.tr("update_install")
                    iconName: "system_update"
                    onClicked: dialog.model.install()
                }
            }
        }
    }
}
