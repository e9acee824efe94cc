import QtQuick
import QtQuick.Controls.Basic as Basic
import Velstrom.Ui
import Velstrom.Notebook

// The notebook screen in three columns: the rail, the covers grid or the
// open notebook's cards, and the editor of the open card.
Item {
    id: shell
    property var vm
    property bool active: true
    readonly property bool showingCards: vm.view !== "notebooks"
    readonly property bool editing: vm.view === "editor"

    Shortcut {
        sequences: [StandardKey.Find]
        enabled: shell.active
        onActivated: {
            search.forceActiveFocus()
            search.selectAll()
        }
    }

    // Narrow windows: while a card is open, the rail gives its room to the cards.
    readonly property bool compact: editing && width < 900

    NotebookRail {
        id: rail
        objectName: "notebookRail"
        visible: !shell.compact
        width: shell.compact ? 0 : 240
        height: parent.height
        vm: shell.vm
        onMenuRequested: (notebookId, title, anchor) => shell.openNotebookMenu(notebookId, title, anchor)
    }

    function openNotebookMenu(notebookId, title, anchor) {
        const menu = notebookMenu.get()
        menu.notebookId = notebookId
        menu.notebookTitle = title
        placeMenu(menu, anchor.mapToItem(shell, anchor.width / 2, anchor.height / 2), 120)
    }
    function openCardMenu(cardId, anchor) {
        const menu = cardMenu.get()
        menu.cardId = cardId
        placeMenu(menu, anchor.mapToItem(shell, anchor.width / 2, anchor.height / 2), 120)
    }
    function openCreateCardMenu(anchor) {
        placeMenu(createCardMenu.get(), anchor.mapToItem(shell, 0, anchor.height + 4), 150)
    }
    function placeMenu(menu, point, room) {
        menu.x = Math.min(point.x, shell.width - menu.width - 8)
        menu.y = Math.min(point.y, shell.height - room)
        menu.open()
    }

    Item {
        id: main
        anchors.left: rail.right
        anchors.right: shell.editing ? editor.left : parent.right
        height: parent.height

        Item {
            id: header
            x: 28; y: 18
            width: parent.width - 56
            height: 40
            VIconButton {
                id: back
                objectName: "backToNotebooks"
                visible: shell.showingCards
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                iconName: "chevron_left"
                tooltip: Strings.tr("notebooks")
                onClicked: shell.vm.showNotebooks()
            }
            Text {
                anchors.left: shell.showingCards ? back.right : parent.left
                anchors.leftMargin: shell.showingCards ? 6 : 0
                anchors.right: actions.left
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                text: !shell.showingCards ? Strings.tr("notebooks")
                      : shell.vm.openNotebookTitle.length > 0 ? shell.vm.openNotebookTitle : Strings.tr("notebook")
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSizeTitle + 2
                font.weight: Font.DemiBold
            }
            Row {
                id: actions
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                VIconButton {
                    objectName: "notebookMore"
                    visible: shell.showingCards
                    iconName: "more_vert"
                    onClicked: shell.openNotebookMenu(shell.vm.openNotebookId, shell.vm.openNotebookTitle, this)
                }
                VIconButton {
                    id: addButton
                    objectName: "headerAdd"
                    iconName: "add"
                    tooltip: Strings.tr(shell.showingCards ? "create_card" : "new_notebook")
                    onClicked: shell.showingCards ? shell.openCreateCardMenu(addButton) : shell.vm.createNotebook()
                }
            }
        }

        VTextField {
            id: search
            objectName: "notebookSearch"
            x: 28
            anchors.top: header.bottom
            anchors.topMargin: 12
            width: Math.min(420, parent.width - 56)
            iconName: "search"
            placeholderText: Strings.tr("search_notes")
            text: shell.vm.searchQuery
            onTextEdited: shell.vm.searchQuery = text
            onActiveFocusChanged: if (activeFocus) shell.vm.prepareSearch()
        }

        Spinner {
            anchors.centerIn: content
            visible: shell.vm.loading
            running: visible
        }

        Item {
            id: content
            visible: !shell.vm.loading
            x: 28
            anchors.top: search.bottom
            anchors.topMargin: 18
            anchors.bottom: parent.bottom
            width: parent.width - 56

            StateView {
                anchors.centerIn: parent
                width: Math.min(parent.width, 380)
                visible: !shell.showingCards && shell.vm.rail.count === 0
                iconName: "menu_book"
                title: Strings.tr("no_notebooks")
                actionLabel: "Create notebook"
                onAction: shell.vm.createNotebook()
            }
            StateView {
                anchors.centerIn: parent
                width: Math.min(parent.width, 380)
                visible: shell.showingCards && shell.vm.cards.count === 0
                iconName: "sticky_note_2"
                title: Strings.tr("no_cards_in_notebook")
                actionLabel: "Add a note"
                onAction: shell.openCreateCardMenu(this)
            }

            GridView {
                id: covers
                objectName: "coversGrid"
                anchors.fill: parent
                visible: !shell.showingCards
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                cellWidth: width / Math.max(1, Math.min(4, Math.floor(width / 170)))
                cellHeight: cellWidth * 1.2
                model: shell.vm.grid
                delegate: Item {
                    id: coverCell
                    required property string notebookId
                    required property string title
                    required property color coverColor
                    required property color coverShade
                    required property int cardCount
                    required property bool isOpen
                    width: covers.cellWidth
                    height: covers.cellHeight
                    NotebookCover {
                        objectName: "cover_" + coverCell.notebookId
                        width: parent.width - 16
                        height: parent.height - 16
                        notebookId: coverCell.notebookId
                        title: coverCell.title
                        coverColor: coverCell.coverColor
                        coverShade: coverCell.coverShade
                        cardCount: coverCell.cardCount
                        isOpen: coverCell.isOpen
                        onOpened: shell.vm.openNotebook(coverCell.notebookId)
                        onMenuRequested: shell.openNotebookMenu(coverCell.notebookId, coverCell.title, this)
                    }
                }
            }

            GridView {
                id: cardsGrid
                objectName: "cardsGrid"
                anchors.fill: parent
                visible: shell.showingCards
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                cellWidth: width / Math.max(1, Math.min(3, Math.floor(width / 180)))
                cellHeight: 214
                model: shell.vm.cards
                delegate: Item {
                    id: cardCell
                    required property string cardId
                    required property bool isChecklist
                    required property string title
                    required property string preview
                    required property color cardColor
                    required property bool favorite
                    required property var items
                    required property int itemCount
                    required property int doneCount
                    required property int totalCount
                    required property bool isOpen
                    width: cardsGrid.cellWidth
                    height: cardsGrid.cellHeight
                    CardTile {
                        objectName: "tile_" + cardCell.cardId
                        width: parent.width - 14
                        height: parent.height - 14
                        cardId: cardCell.cardId
                        isChecklist: cardCell.isChecklist
                        title: cardCell.title
                        preview: cardCell.preview
                        cardColor: cardCell.cardColor
                        favorite: cardCell.favorite
                        items: cardCell.items
                        itemCount: cardCell.itemCount
                        doneCount: cardCell.doneCount
                        totalCount: cardCell.totalCount
                        isOpen: cardCell.isOpen
                        onOpened: shell.vm.openCard(cardCell.cardId)
                        onMenuRequested: shell.openCardMenu(cardCell.cardId, this)
                    }
                }
            }
        }

        Basic.RoundButton {
            id: fab
            objectName: "addCardFab"
            visible: shell.vm.view === "cards" && !shell.vm.loading
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 28
            width: 56; height: 56
            hoverEnabled: true
            background: Rectangle {
                radius: width / 2
                color: fab.hovered ? Theme.accentStrong : Theme.accent
            }
            contentItem: Icon { name: "add"; size: 26; color: Theme.accentContent }
            onClicked: shell.openCreateCardMenu(fab)
        }
    }

    NotebookEditor {
        id: editor
        visible: shell.editing
        anchors.right: parent.right
        width: Math.max(320, Math.min(420, shell.width * 0.32))
        height: parent.height
        vm: shell.vm
    }

    // The menus and the rename dialog are built when first opened.
    LazyPopup {
        id: createCardMenu
        host: shell
        NotebookMenu {
            objectName: "createCardMenu"
            title: Strings.tr("create_card")
            entries: [{ key: "text_card", icon: "notes" }, { key: "checklist_to_do", icon: "checklist" }]
            onChosen: (key) => shell.vm.addCard(key === "checklist_to_do" ? "checklist" : "text")
        }
    }
    LazyPopup {
        id: notebookMenu
        host: shell
        NotebookMenu {
            id: notebookMenuPopup
            objectName: "notebookMenu"
            property string notebookId
            property string notebookTitle
            entries: [{ key: "rename", icon: "edit" }, { key: "delete_notebook", icon: "delete_outline", danger: true }]
            onChosen: (key) => {
                if (key === "rename")
                    renameDialog.get().openFor(notebookMenuPopup.notebookId, notebookMenuPopup.notebookTitle)
                else
                    shell.vm.deleteNotebook(notebookMenuPopup.notebookId)
            }
        }
    }
    LazyPopup {
        id: cardMenu
        host: shell
        NotebookMenu {
            id: cardMenuPopup
            objectName: "cardMenu"
            property string cardId
            entries: [{ key: "toggle_favorite", icon: "star_border" }, { key: "delete_card", icon: "delete_outline", danger: true }]
            onChosen: (key) => {
                if (key === "toggle_favorite")
                    shell.vm.toggleCardFavorite(cardMenuPopup.cardId)
                else
                    shell.vm.deleteCard(cardMenuPopup.cardId)
            }
        }
    }
    LazyPopup {
        id: renameDialog
        host: shell
        RenameNotebookDialog {
            onSaved: (notebookId, title) => {
                if (title.length > 0)
                    shell.vm.renameNotebook(notebookId, title)
            }
        }
    }
}
