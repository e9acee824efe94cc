import QtQuick
import QtQuick.Controls.Basic as Basic
import Velstrom.Ui
import Velstrom.Desktop

// One destination in the sidebar: icon and label, or the icon alone in the rail.
Item {
    id: tile

    required property var item
    property bool compact: false
    readonly property bool selected: DesktopShell.selected === item.index

    implicitHeight: compact ? 44 : 40
    implicitWidth: compact ? 44 : 228

    Rectangle {
        anchors.fill: parent
        radius: Theme.radiusSmall + 2
        color: tile.selected ? Theme.accentSoft : mouse.containsMouse ? Theme.surfaceHover : "transparent"
        Behavior on color { ColorAnimation { duration: Theme.duration(Theme.durationShort) } }
    }
    Rectangle {
        visible: tile.selected && !tile.compact
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        width: 3
        height: 18
        radius: 2
        color: Theme.accent
    }
    Icon {
        id: glyph
        x: tile.compact ? (tile.width - width) / 2 : 14
        anchors.verticalCenter: parent.verticalCenter
        width: 22
        name: tile.selected ? tile.item.selectedIcon : tile.item.icon
        size: 20
        color: tile.selected ? Theme.accent : Theme.textMuted
    }
    Text {
        visible: !tile.compact
        anchors.left: glyph.right
        anchors.leftMargin: 12
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        text: Strings.tr(tile.item.labelKey)
        horizontalAlignment: Text.AlignLeft // the layout stays left-to-right in every language
        elide: Text.ElideRight
        color: tile.selected ? Theme.text : Theme.textMuted
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontSizeBody
        font.weight: tile.selected ? Font.DemiBold : Font.Normal
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: DesktopShell.navigateTo(tile.item.index)
    }
    Basic.ToolTip.visible: tile.compact && mouse.containsMouse
    Basic.ToolTip.text: Strings.tr(tile.item.labelKey)
    Basic.ToolTip.delay: 400
}
