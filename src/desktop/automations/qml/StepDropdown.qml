import QtQuick
import QtQuick.Controls.Basic as Basic
import Velstrom.Ui

// A drop-down of plain text entries in the kit's look.
Basic.ComboBox {
    id: control

    property string hint

    implicitHeight: 36
    implicitWidth: 180
    font.family: Theme.fontFamily
    font.pixelSize: Theme.fontSizeLabel

    background: Rectangle {
        radius: Theme.radiusSmall
        color: control.hovered ? Theme.surfaceHover : Theme.surfaceRaised
        border.width: control.activeFocus ? 2 : 1
        border.color: control.activeFocus ? Theme.accent : Theme.border
    }
    contentItem: Text {
        leftPadding: 12
        rightPadding: 4
        text: control.currentIndex >= 0 ? control.displayText : control.hint
        color: control.currentIndex >= 0 ? Theme.text : Theme.textFaint
        font: control.font
        verticalAlignment: Text.AlignVCenter
        horizontalAlignment: Text.AlignLeft
        elide: Text.ElideRight
    }
    indicator: Icon {
        x: control.width - width - 8
        y: (control.height - height) / 2
        name: "expand_more"
        size: 18
        color: Theme.textMuted
    }
    delegate: Basic.ItemDelegate {
        id: entry
        required property int index
        required property var modelData
        width: ListView.view ? ListView.view.width : control.width
        height: 34
        highlighted: control.highlightedIndex === index
        contentItem: Text {
            text: entry.modelData
            color: entry.index === control.currentIndex ? Theme.accent : Theme.text
            font: control.font
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
            horizontalAlignment: Text.AlignLeft
        }
        background: Rectangle { color: entry.highlighted ? Theme.surfaceHover : "transparent" }
    }
    popup: Basic.Popup {
        y: control.height + 4
        width: control.width
        implicitHeight: Math.min(list.contentHeight + 8, 420)
        padding: 4
        background: Rectangle { color: Theme.surfaceRaised; radius: Theme.radiusSmall; border.color: Theme.borderStrong }
        contentItem: ListView {
            id: list
            clip: true
            implicitHeight: contentHeight
            model: control.popup.visible ? control.delegateModel : null
            currentIndex: control.highlightedIndex
            boundsBehavior: Flickable.StopAtBounds
        }
    }
}
