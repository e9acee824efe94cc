import QtQuick
import Velstrom.Ui
import Velstrom.Automations

// The automations page: the PC agent's macros, run, edit and delete, and the editor.
Rectangle {
    id: page
    property var navItem
    readonly property var vm: AutomationsPageModel
    color: Theme.pageBackground
    // The shell keeps every page alive and enables only the current one:
    // opening the page loads it.
    onEnabledChanged: if (enabled) vm.reload()
    Component.onCompleted: if (enabled) vm.reload()

    Text {
        id: pageTitle
        x: 32; y: 24
        width: parent.width - 64 - headerActions.width
        height: 44
        verticalAlignment: Text.AlignVCenter
        text: Strings.tr("automation")
        maximumLineCount: 1
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignLeft
        color: Theme.text
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontSizeTitle + 2
        font.weight: Font.DemiBold
    }
    Row {
        id: headerActions
        anchors.right: parent.right
        anchors.rightMargin: 32
        anchors.verticalCenter: pageTitle.verticalCenter
        spacing: 8
        VButton {
            objectName: "newAutomation"
            height: 36
            iconName: "add"
            text: "New automation"
            onClicked: page.vm.createNew()
        }
        VIconButton {
            objectName: "refreshButton"
            iconName: "refresh"
            tooltip: Strings.tr("retry")
            onClicked: page.vm.reload()
        }
    }

    Spinner { anchors.centerIn: parent; visible: page.vm.loading; running: visible }

    StateView {
        anchors.centerIn: parent
        width: Math.min(parent.width - 64, 460)
        visible: !page.vm.loading && page.vm.macros.length === 0
        iconName: "auto_mode"
        title: "No automations yet"
        message: "Build sequences with dropdowns — e.g. Gaming: Wake → Unlock → Discord → Steam → optional game."
        actionLabel: "Create Gaming template"
        onAction: page.vm.createFromTemplate()
    }

    ListView {
        id: macroList
        objectName: "macroList"
        visible: !page.vm.loading && page.vm.macros.length > 0
        x: 32
        y: pageTitle.y + pageTitle.height + 16
        width: parent.width - 64
        height: parent.height - y - 24
        clip: true
        spacing: 12
        boundsBehavior: Flickable.StopAtBounds
        model: page.vm.macros
        delegate: MacroCard {
            required property var modelData
            required property int index
            width: macroList.width
            height: implicitHeight
            macro: modelData
            onEditClicked: page.vm.edit(index)
            onRunClicked: page.vm.requestRun(index)
            onDeleteClicked: deleteSheet.ask(index)
        }
    }

    // The delete sheet and the editor are built when first opened.
    LazyPopup {
        id: deleteSheet
        objectName: "deleteMacroSheet"
        host: page
        function ask(index) {
            const sheet = get()
            sheet.macroIndex = index
            sheet.open()
        }
        VSheet {
            id: confirmSheet
            property int macroIndex: -1
            title: "Delete automation?"
            message: "This cannot be undone."
            cancelLabel: "Cancel"
            confirmLabel: "Delete"
            destructive: true
            onConfirmed: page.vm.confirmRemove(confirmSheet.macroIndex)
        }
    }

    LazyPopup {
        id: editorDialog
        host: page
        MacroEditorDialog { editor: page.vm.editor }
    }
    // The editor follows its model from then on; this only builds it.
    Connections {
        target: page.vm.editor
        function onOpenChanged() {
            if (page.vm.editor.isOpen)
                editorDialog.open()
        }
    }
}
