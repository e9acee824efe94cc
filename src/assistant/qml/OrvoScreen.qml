import QtQuick
import Velstrom.Ui
import Velstrom.Assistant

// The assistant destination of the shell. The shell keeps every page alive
// and enables only the current one: being enabled opens the page.
Rectangle {
    id: page
    objectName: "orvoPage"
    property var navItem
    readonly property var vm: OrvoScreenModel
    color: Theme.pageBackground

    property bool counted: false
    function syncShown() {
        if (counted === enabled)
            return
        counted = enabled
        vm.viewShown(enabled)
    }
    onEnabledChanged: syncShown()
    Component.onCompleted: syncShown()
    Component.onDestruction: if (counted) vm.viewShown(false)

    OrvoChat {
        anchors.fill: parent
        vm: page.vm
    }
}
