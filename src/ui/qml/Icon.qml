import QtQuick

// One glyph of the Material icon font, by ligature name ("home", "settings").
Text {
    property string name
    property int size: 20

    // Text shaping mirrors directional glyphs while the application runs right-to-left;
    // the layout stays left-to-right, so the chevrons are swapped back.
    readonly property bool mirrored: Qt.application.layoutDirection === Qt.RightToLeft
    text: !mirrored ? name : name === "chevron_left" ? "chevron_right" : name === "chevron_right" ? "chevron_left" : name
    font.family: Theme.iconFamily
    font.pixelSize: size
    color: Theme.text
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    renderType: Text.QtRendering
}
