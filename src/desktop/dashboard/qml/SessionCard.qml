import QtQuick
import Velstrom.Ui

// The hero card: what runs now, or what to continue.
Rectangle {
    id: card
    property var session: ({})
    signal closeRequested()
    signal resumeRequested()
    radius: Theme.radiusLarge
    border.color: Theme.border
    gradient: Gradient {
        orientation: Gradient.Horizontal
        // A warm wash from the left, in either appearance.
        GradientStop { position: 0; color: Theme.dark ? "#1A1712" : "#FBF3E1" }
        GradientStop { position: 1; color: Theme.surface }
    }
    // Decorative dots on the right.
    Grid {
        anchors.right: parent.right; anchors.rightMargin: 24
        anchors.verticalCenter: parent.verticalCenter
        columns: 8; spacing: 10; opacity: 0.18
        Repeater { model: 40; Rectangle { width: 4; height: 4; radius: 2; color: Theme.accent } }
    }
    Column {
        anchors.left: parent.left; anchors.leftMargin: 24
        anchors.right: action.left; anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        Row {
            spacing: 8
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: 8; height: 8; radius: 4
                color: card.session.running ? Theme.online : Theme.offline
            }
            Text {
                text: Strings.tr(card.session.headingKey || "dh_continue_session")
                color: Theme.accent
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSizeCaption
                font.weight: Font.DemiBold
                font.letterSpacing: Strings.spacing(0.8)
                font.capitalization: Font.AllUppercase
            }
        }
        Text {
            width: parent.width
            text: (card.session.name || "").length > 0 ? card.session.name : Strings.tr("no_active_session")
            elide: Text.ElideRight
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeDisplay - 4
            font.weight: Font.Bold
        }
        Text {
            visible: card.session.running === true
            text: card.session.status || ""
            color: Theme.textMuted
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeBody
        }
    }
    VButton {
        id: action
        anchors.right: parent.right; anchors.rightMargin: 24
        anchors.bottom: parent.bottom; anchors.bottomMargin: 20
        visible: (card.session.action || "").length > 0
        kind: card.session.action === "close" ? "danger" : "primary"
        iconName: card.session.action === "close" ? "close" : "play_arrow"
        text: card.session.action === "close" ? Strings.tr("close_app") : Strings.tr("resume_session")
        onClicked: card.session.action === "close" ? card.closeRequested() : card.resumeRequested()
    }
}
