import QtQuick

// One glyph of the Material icon font, by ligature name ("home", "settings").
Text {
    property string name
    property int size: 20

    text: name
    font.family: Theme.iconFamily
    font.pixelSize: size
    color: Theme.text
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    renderType: Text.QtRendering
}
