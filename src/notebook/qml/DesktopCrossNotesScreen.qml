import QtQuick
import Velstrom.Ui
import Velstrom.Notebook

// The notebook destination of the shell: counts itself in with the screen's
// model while it is the current page, so leaving saves and stops sync.
Rectangle {
    id: page
    objectName: "notebookPage"
    property var navItem
    readonly property var vm: NotebookShellModel
    // The shell keeps every page alive and enables only the current one.
    readonly property bool current: enabled
    color: Theme.pageBackground

    property bool counted: false
    function syncShown() {
        if (counted === current)
            return
        counted = current
        vm.viewShown(current)
    }
    onCurrentChanged: syncShown()
    Component.onCompleted: syncShown()
    Component.onDestruction: if (counted) vm.viewShown(false)

    NotebookShell {
        anchors.fill: parent
        vm: page.vm
        active: page.current
    }
}
