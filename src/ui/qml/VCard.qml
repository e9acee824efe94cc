import QtQuick

// A surface with the kit's border and corner radius.
Rectangle {
    property bool raised: false
    property int padding: 20
    default property alias content: body.data

    color: raised ? Theme.surfaceRaised : Theme.surface
    radius: Theme.radiusLarge
    border.color: Theme.border
    border.width: 1

    Item {
        id: body
        anchors.fill: parent
        anchors.margins: parent.padding
    }
}
