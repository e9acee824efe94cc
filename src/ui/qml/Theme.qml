pragma Singleton
import QtQuick

// Colours, spacing, type and motion of the visual kit. Dark is the default appearance.
QtObject {
    property bool dark: true
    // Honoured by every animation of the kit: durations collapse to zero.
    property bool reducedMotion: false

    readonly property color accent: "#D4A94D"
    readonly property color accentStrong: "#E2BC67"
    readonly property color accentSoft: dark ? Qt.rgba(0.831, 0.663, 0.302, 0.14) : Qt.rgba(0.831, 0.663, 0.302, 0.16)
    readonly property color accentContent: "#17130A"
    readonly property color pageBackground: dark ? "#0A0A0B" : "#F8F8F6"
    readonly property color chrome: dark ? "#0D0D0F" : "#F1F1EE"
    readonly property color surface: dark ? "#141416" : "#FFFFFF"
    readonly property color surfaceRaised: dark ? "#1C1C1F" : "#F0F0EE"
    readonly property color surfaceHover: dark ? "#202024" : "#EBEBE7"
    readonly property color border: dark ? "#26262A" : "#E2E2DE"
    readonly property color borderStrong: dark ? "#34343A" : "#D2D2CC"
    readonly property color text: dark ? "#F5F5F5" : "#2C2C2C"
    readonly property color textMuted: dark ? "#9A9AA2" : "#6B6B70"
    readonly property color textFaint: dark ? "#64646C" : "#9C9CA0"
    readonly property color danger: "#E5484D"
    readonly property color success: "#3FB950"
    readonly property color warning: "#E0A23B"
    readonly property color online: "#3DBA6E"
    readonly property color offline: dark ? "#55555C" : "#B4B4B8"
    readonly property color closeHover: "#E81123"
    readonly property color scrim: Qt.rgba(0, 0, 0, dark ? 0.6 : 0.35)

    readonly property int spacing: 8
    readonly property int radius: 12
    readonly property int radiusSmall: 8
    readonly property int radiusLarge: 16

    readonly property string fontFamily: "Noto Sans"
    readonly property string iconFamily: "Material Icons"
    readonly property int fontSizeCaption: 12
    readonly property int fontSizeBody: 14
    readonly property int fontSizeLabel: 13
    readonly property int fontSizeHeading: 17
    readonly property int fontSizeTitle: 22
    readonly property int fontSizeDisplay: 34

    // Where every page puts its header and body, so titles never jump between pages.
    readonly property int pagePadding: 28
    readonly property int pageHeaderTop: 20
    readonly property int pageHeaderHeight: 36
    readonly property int pageBodyTop: 76

    readonly property int durationShort: 140
    readonly property int durationMedium: 260
    readonly property int durationLong: 420

    function duration(ms: int): int {
        return reducedMotion ? 0 : ms
    }
}
