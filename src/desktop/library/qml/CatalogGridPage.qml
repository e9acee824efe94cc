import QtQuick
import QtQuick.Controls.Basic as Basic
import Velstrom.Ui
import Velstrom.Library

// The games or the apps page: search, responsive grid, pop-overs, add dialog.
VPageFrame {
    id: page
    property var navItem
    property bool games: true
    property var model: null
    property var launcher: null
    readonly property int columns: model ? model.columnsFor(grid.width) : 2
    readonly property real ratio: games ? 0.72 : 0.9
    title: Strings.tr(page.games ? "library" : "apps")
    refreshAction: function() { page.model.refresh() }
    trailing: Component {
        VIconButton { iconName: "add"; tooltip: Strings.tr(page.games ? "add_custom_game" : "add_custom_app"); onClicked: addDialog.get().open() }
    }

    VTextField {
        id: search
        objectName: "catalogSearch"
        x: 0; y: 0
        width: Math.min(420, parent.width)
        iconName: "search"
        placeholderText: Strings.tr(page.games ? "search_your_library" : "search_apps")
        onTextChanged: page.model.query = text
    }
    Text {
        anchors.centerIn: grid
        visible: grid.count === 0
        width: Math.min(460, grid.width)
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: page.model ? page.model.emptyText : ""
        color: Theme.textMuted
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontSizeBody
    }
    GridView {
        id: grid
        x: 0; y: search.height + 16
        width: parent.width
        height: parent.height - y
        clip: true
        model: page.model ? page.model.items : []
        cellWidth: width / page.columns
        cellHeight: (cellWidth - 16) / page.ratio + 16
        boundsBehavior: Flickable.StopAtBounds
        // A keystroke that changes the matches hands the cards on instead of building new ones.
        reuseItems: true
        // Only the cards in view are built: a keystroke that widens the matches
        // builds no row below the fold, and scrolling takes cards from the pool.
        cacheBuffer: 0
        delegate: page.games ? gameCard : appCard
    }

    Component {
        id: gameCard
        Rectangle {
            id: card
            required property var entry
            required property int index
            readonly property var game: entry
            readonly property bool launching: page.launcher !== null && page.launcher.launchingKind === "game"
                                              && page.launcher.launchingId === String(game.id ?? "")
            // The cell less the gap between cards.
            width: grid.cellWidth - 16
            height: grid.cellHeight - 16
            radius: Theme.radius
            color: hover.hovered ? Theme.surfaceHover : Theme.surface
            border.color: Theme.border
            // Enters once, unless motion is reduced.
            Component.onCompleted: if (!Theme.reducedMotion) { opacity = 0; entrance.start() }
            // The view places the card; the entrance only shifts how it is drawn.
            transform: Translate { id: rise }
            SequentialAnimation {
                id: entrance
                PauseAnimation { duration: 28 * Math.max(0, Math.min(card.index, 9)) }
                ParallelAnimation {
                    NumberAnimation { target: card; property: "opacity"; to: 1; duration: 260 }
                    NumberAnimation { target: rise; property: "y"; from: 12; to: 0; duration: 260; easing.type: Easing.OutCubic }
                }
            }
            HoverHandler { id: hover }
            GameCoverImage {
                x: 8; y: 8
                width: parent.width - 16
                height: parent.height - 16 - info.height - 8
                item: card.game
                preferPortrait: true
            }
            Column {
                id: info
                anchors.bottom: parent.bottom; anchors.bottomMargin: 8
                x: 10; width: parent.width - 20
                spacing: 4
                Text { width: parent.width; text: card.game.name || "Game"; wrapMode: Text.Wrap; maximumLineCount: 2; elide: Text.ElideRight; color: Theme.text; font.family: Theme.fontFamily; font.pixelSize: Theme.fontSizeLabel; font.weight: Font.DemiBold }
                Text { visible: card.game.launcher !== undefined; text: String(card.game.launcher || "").toUpperCase(); color: Theme.textFaint; font.family: Theme.fontFamily; font.pixelSize: Theme.fontSizeCaption - 1; font.letterSpacing: 0.8 }
                Row {
                    spacing: 6
                    width: parent.width
                    // Narrow cards keep "Launch" readable: details become a symbol.
                    readonly property bool roomy: width >= 180
                    VButton { width: parent.roomy ? (parent.width - 6) / 2 : 38; height: 30; kind: "secondary"; iconName: parent.roomy ? "" : "info_outline"; text: parent.roomy ? Strings.tr("details") : ""; onClicked: { const popover = gamePopover.get(); popover.game = card.game; popover.open() } }
                    VButton { width: parent.roomy ? (parent.width - 6) / 2 : parent.width - 44; height: 30; text: card.launching ? "…" : "Launch"; enabled: !card.launching; onClicked: page.launcher.launchGameFromUi(card.game) }
                }
            }
        }
    }
    Component {
        id: appCard
        Rectangle {
            id: card
            required property var entry
            required property int index
            readonly property var app: entry
            readonly property bool launching: page.launcher !== null && page.launcher.launchingKind === "app"
                                              && page.launcher.launchingName === String(app.name ?? "")
            objectName: "app-" + (app.exe || app.name || "")
            width: grid.cellWidth - 16
            height: grid.cellHeight - 16
            radius: Theme.radius
            color: tap.hovered ? Theme.surfaceHover : Theme.surface
            border.color: Theme.border
            // Enters once, unless motion is reduced.
            Component.onCompleted: if (!Theme.reducedMotion) { opacity = 0; entrance.start() }
            // The view places the card; the entrance only shifts how it is drawn.
            transform: Translate { id: rise }
            SequentialAnimation {
                id: entrance
                PauseAnimation { duration: 28 * Math.max(0, Math.min(card.index, 9)) }
                ParallelAnimation {
                    NumberAnimation { target: card; property: "opacity"; to: 1; duration: 260 }
                    NumberAnimation { target: rise; property: "y"; from: 12; to: 0; duration: 260; easing.type: Easing.OutCubic }
                }
            }
            HoverHandler { id: tap }
            TapHandler { onTapped: { const popover = appPopover.get(); popover.app = card.app; popover.open() } }
            Column {
                anchors.centerIn: parent
                width: parent.width - 20
                spacing: 8
                PcAppIcon { anchors.horizontalCenter: parent.horizontalCenter; item: card.app; size: 48; cornerRadius: 12 }
                Text { width: parent.width; horizontalAlignment: Text.AlignHCenter; text: card.app.name || "App"; wrapMode: Text.Wrap; maximumLineCount: 2; elide: Text.ElideRight; color: Theme.text; font.family: Theme.fontFamily; font.pixelSize: Theme.fontSizeLabel; font.weight: Font.DemiBold }
                Text { anchors.horizontalCenter: parent.horizontalCenter; visible: card.app.used === true; text: Strings.tr("recently_used"); color: Theme.accent; font.family: Theme.fontFamily; font.pixelSize: Theme.fontSizeCaption - 1 }
                VButton { anchors.horizontalCenter: parent.horizontalCenter; height: 30; text: card.launching ? "…" : "Launch"; enabled: !card.launching; onClicked: page.launcher.launchAppFromUi(card.app) }
            }
        }
    }

    // Built at their first opening: most visits open none of them.
    LazyPopup { id: gamePopover; host: page; DesktopGamePopover { launcher: page.launcher } }
    LazyPopup { id: appPopover; host: page; DesktopAppPopover { launcher: page.launcher } }
    LazyPopup {
        id: addDialog
        host: page
        DesktopAddCustomDialog { type: page.games ? "game" : "app"; launcher: page.launcher; onAdded: page.model.refresh() }
    }
}
