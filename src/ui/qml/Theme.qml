pragma Singleton
import QtQuick

// Colours, spacing and type of the visual kit. Dark is the default appearance.
QtObject {
    property bool dark: true

    readonly property color accent: "#D4A94D"
    readonly property color pageBackground: dark ? "#0A0A0B" : "#F8F8F6"
    readonly property color surface: dark ? "#141416" : "#FFFFFF"
    readonly property color surfaceRaised: dark ? "#1C1C1F" : "#F0F0EE"
    readonly property color border: dark ? "#26262A" : "#E2E2DE"
    readonly property color text: dark ? "#F5F5F5" : "#2C2C2C"
    readonly property color textMuted: dark ? "#9A9AA2" : "#6B6B70"
    readonly property color danger: "#E5484D"
    readonly property color success: "#3FB950"

    readonly property int spacing: 8
    readonly property int radius: 12

    readonly property string fontFamily: "Noto Sans"
    readonly property int fontSizeBody: 14
    readonly property int fontSizeTitle: 22
    readonly property int fontSizeDisplay: 34
}
