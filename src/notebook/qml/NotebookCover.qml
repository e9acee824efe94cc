import QtQuick
import QtQuick.Shapes
import Velstrom.Ui

// One notebook on the covers grid: its colour as a diagonal gradient, the
// title and the card count.
Item {
    id: cover
    property string notebookId
    property string title
    property color coverColor
    property color coverShade
    property int cardCount
    property bool isOpen
    signal opened()
    signal menuRequested()

    readonly property real r: Theme.radius

    Shape {
        anchors.fill: parent
        layer.enabled: true
        layer.samples: 4
        ShapePath {
            strokeWidth: cover.isOpen ? 2 : 0
            strokeColor: cover.isOpen ? Theme.accent : "transparent"
            fillGradient: LinearGradient {
                x1: 0; y1: 0
                x2: cover.width; y2: cover.height
                GradientStop { position: 0; color: cover.coverColor }
                GradientStop { position: 1; color: cover.coverShade }
            }
            startX: cover.r; startY: 0
            PathLine { x: cover.width - cover.r; y: 0 }
            PathArc { x: cover.width; y: cover.r; radiusX: cover.r; radiusY: cover.r }
            PathLine { x: cover.width; y: cover.height - cover.r }
            PathArc { x: cover.width - cover.r; y: cover.height; radiusX: cover.r; radiusY: cover.r }
            PathLine { x: cover.r; y: cover.height }
            PathArc { x: 0; y: cover.height - cover.r; radiusX: cover.r; radiusY: cover.r }
            PathLine { x: 0; y: cover.r }
            PathArc { x: cover.r; y: 0; radiusX: cover.r; radiusY: cover.r }
        }
    }
    // The binding of a notebook.
    Rectangle { x: 14; y: 0; width: 3; height: parent.height; color: Qt.rgba(0, 0, 0, 0.16) }
    Rectangle {
        anchors.fill: parent
        radius: cover.r
        color: "#FFFFFF"
        opacity: hover.hovered ? 0.07 : 0
        Behavior on opacity { NumberAnimation { duration: Theme.duration(Theme.durationShort) } }
    }
    Icon {
        x: parent.width - 34; y: 12
        name: "menu_book"
        size: 20
        color: Qt.rgba(1, 1, 1, 0.7)
    }
    Column {
        x: 28
        width: parent.width - 42
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 14
        spacing: 4
        Text {
            width: parent.width
            text: cover.title.length > 0 ? cover.title : Strings.tr("notebook")
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft
            color: "#FFFFFF"
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeHeading
            font.weight: Font.DemiBold
        }
        Text {
            width: parent.width
            text: cover.cardCount + " " + Strings.tr(cover.cardCount === 1 ? "card_singular" : "cards_plural")
            horizontalAlignment: Text.AlignLeft
            color: Qt.rgba(1, 1, 1, 0.78)
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeCaption
        }
    }

    HoverHandler { id: hover }
    TapHandler {
        onTapped: cover.opened()
        onLongPressed: cover.menuRequested()
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: cover.menuRequested()
    }
}
