import QtQuick
import Velstrom.Ui

// Theme, glass materials and motion over the appearance store. Each change
// is stored at once; `changed` lets the host react after every one.
VCard {
    id: panel
    signal changed()

    readonly property var store: PcHomeAppearanceStore

    implicitHeight: column.implicitHeight + 2 * padding
    height: implicitHeight

    Column {
        id: column
        width: parent.width
        spacing: 14

        Text {
            text: Strings.tr("appearance_theme")
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeBody
            font.weight: Font.DemiBold
        }
        VSegmented {
            objectName: "themeChoice"
            options: [
                { value: "system", label: Strings.tr("appearance_theme_system") },
                { value: "light", label: Strings.tr("appearance_theme_light") },
                { value: "dark", label: Strings.tr("appearance_theme_dark") }
            ]
            value: panel.store.themeMode
            onActivated: (value) => { panel.store.setThemeMode(value); panel.changed() }
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignLeft
            text: Strings.tr("appearance_theme_body")
            wrapMode: Text.WordWrap
            color: Theme.textMuted
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeCaption
        }

        Rectangle { width: parent.width; height: 1; color: Theme.border }
        Text {
            text: Strings.tr("appearance_materials")
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeBody
            font.weight: Font.DemiBold
        }
        VSwitch {
            objectName: "liquidGlassSwitch"
            width: parent.width
            title: Strings.tr("appearance_liquid_glass")
            subtitle: Strings.tr("appearance_liquid_glass_body")
            checked: panel.store.liquidGlass
            onClicked: {
                panel.store.setLiquidGlass(checked)
                checked = Qt.binding(() => panel.store.liquidGlass)
                panel.changed()
            }
        }
        Column {
            objectName: "glassWeightGroup"
            width: parent.width
            spacing: 8
            visible: panel.store.glassActive
            Text {
                text: Strings.tr("appearance_glass_weight")
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSizeBody
                font.weight: Font.Medium
            }
            VSegmented {
                options: [
                    { value: "thin", label: Strings.tr("appearance_glass_thin") },
                    { value: "regular", label: Strings.tr("appearance_glass_regular") },
                    { value: "thick", label: Strings.tr("appearance_glass_thick") }
                ]
                value: panel.store.glassWeight
                onActivated: (value) => { panel.store.setGlassWeight(value); panel.changed() }
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignLeft
                text: Strings.tr("appearance_glass_weight_body")
                wrapMode: Text.WordWrap
                color: Theme.textMuted
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSizeCaption
            }
        }
        VSwitch {
            objectName: "reduceTransparencySwitch"
            width: parent.width
            title: Strings.tr("appearance_reduce_transparency")
            subtitle: Strings.tr("appearance_reduce_transparency_body")
            checked: panel.store.reduceTransparency
            onClicked: {
                panel.store.setReduceTransparency(checked)
                checked = Qt.binding(() => panel.store.reduceTransparency)
                panel.changed()
            }
        }

        Rectangle { width: parent.width; height: 1; color: Theme.border }
        Text {
            text: Strings.tr("appearance_motion_feedback")
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeBody
            font.weight: Font.DemiBold
        }
        VSwitch {
            objectName: "reduceMotionSwitch"
            width: parent.width
            title: Strings.tr("appearance_reduce_motion")
            subtitle: Strings.tr("appearance_reduce_motion_body")
            checked: panel.store.reduceMotion
            onClicked: {
                panel.store.setReduceMotion(checked)
                checked = Qt.binding(() => panel.store.reduceMotion)
                panel.changed()
            }
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignLeft
            text: Strings.tr("appearance_apple_hint")
            wrapMode: Text.WordWrap
            color: Theme.textFaint
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeCaption
        }
    }
}
