import QtQuick
import QtQuick.Controls.Basic as Basic
import Velstrom.Ui
import Velstrom.Overlay

// The overlay settings: on or off, the shortcut, opacity and the lock. Shown
// on the stats-overlay page and, later, in the settings page.
VCard {
    id: panel

    readonly property string toggleHint: " Press " + OverlaySettings.shortcut + " to toggle it."

    implicitHeight: column.implicitHeight + 2 * padding
    height: implicitHeight

    Column {
        id: column
        width: parent.width
        spacing: 10

        Text {
            text: Strings.tr("overlay")
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeHeading
            font.weight: Font.DemiBold
        }
        VSwitch {
            objectName: "overlayEnabledSwitch"
            width: parent.width
            title: Strings.tr("show_overlay")
            subtitle: Strings.tr("shows_in_the_corner_while_velstrom_is_op_f0670c58").trim() + panel.toggleHint
            checked: OverlaySettings.enabled
            onClicked: {
                OverlaySettings.setEnabled(checked)
                checked = Qt.binding(() => OverlaySettings.enabled)
            }
        }
        Item {
            width: parent.width
            height: Math.max(shortcutText.implicitHeight, badge.height) + 8
            Column {
                id: shortcutText
                anchors.left: parent.left
                anchors.right: badge.left
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Text {
                    width: parent.width
                    text: Strings.tr("quick_hide_shortcut")
                    color: Theme.text
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fontSizeBody
                    font.weight: Font.Medium
                    elide: Text.ElideRight
                }
                Text {
                    width: parent.width
                    text: "Press " + OverlaySettings.shortcut + " anywhere to show or hide the overlay."
                    color: Theme.textMuted
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fontSizeCaption
                    wrapMode: Text.WordWrap
                }
            }
            Rectangle {
                id: badge
                objectName: "shortcutBadge"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: badgeText.implicitWidth + 20
                height: 28
                radius: Theme.radiusSmall
                color: Theme.surfaceRaised
                border.color: Theme.borderStrong
                Text {
                    id: badgeText
                    anchors.centerIn: parent
                    text: OverlaySettings.shortcut
                    color: Theme.text
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fontSizeCaption
                    font.weight: Font.Medium
                }
            }
        }
        Item {
            width: parent.width
            height: opacityLabel.implicitHeight
            opacity: OverlaySettings.enabled ? 1 : 0.45
            Text {
                id: opacityLabel
                anchors.left: parent.left
                text: Strings.tr("opacity")
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSizeBody
                font.weight: Font.Medium
            }
            Text {
                objectName: "opacityValue"
                anchors.right: parent.right
                text: OverlaySettings.opacityText
                color: Theme.textMuted
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSizeBody
            }
        }
        Basic.Slider {
            id: slider
            objectName: "opacitySlider"
            width: parent.width
            from: 0.2
            to: 1.0
            stepSize: 0.05
            snapMode: Basic.Slider.SnapAlways
            enabled: OverlaySettings.enabled
            opacity: enabled ? 1 : 0.45
            value: OverlaySettings.opacity
            onMoved: OverlaySettings.setOpacity(value)
            background: Rectangle {
                x: slider.leftPadding
                y: slider.topPadding + slider.availableHeight / 2 - height / 2
                width: slider.availableWidth
                height: 4
                radius: 2
                color: Theme.surfaceRaised
                Rectangle {
                    width: slider.visualPosition * parent.width
                    height: parent.height
                    radius: 2
                    color: Theme.accent
                }
            }
            handle: Rectangle {
                x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
                y: slider.topPadding + slider.availableHeight / 2 - height / 2
                width: 18
                height: 18
                radius: 9
                color: Theme.accent
                border.color: Theme.accentStrong
            }
        }
        VSwitch {
            objectName: "overlayLockSwitch"
            width: parent.width
            enabled: OverlaySettings.enabled
            title: Strings.tr("lock_in_place")
            subtitle: Strings.tr("when_unlocked_drag_the_overlay_on_the_da_4376cda1")
            checked: OverlaySettings.locked
            onClicked: {
                OverlaySettings.setLocked(checked)
                checked = Qt.binding(() => OverlaySettings.locked)
            }
        }
        VSwitch {
            objectName: "overlayNotificationSwitch"
            // Only once the phone link delivers notifications.
            visible: OverlaySettings.notificationSwitchVisible
            width: parent.width
            enabled: OverlaySettings.enabled
            title: "Phone notifications over games"
            subtitle: "Show the newest phone notification on the HUD for a few seconds."
            checked: OverlaySettings.notificationPreview
            onClicked: {
                OverlaySettings.setNotificationPreview(checked)
                checked = Qt.binding(() => OverlaySettings.notificationPreview)
            }
        }
    }
}
