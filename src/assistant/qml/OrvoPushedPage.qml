import QtQuick
import Velstrom.Ui
import Velstrom.Assistant

// The assistant opened over another page, as a question from the voice
// assistant opens it: the same chat, with a back button to the page below.
Rectangle {
    id: page
    objectName: "orvoPushedPage"
    readonly property var vm: OrvoScreenModel
    color: Theme.pageBackground

    Component.onCompleted: vm.viewShown(true)
    Component.onDestruction: vm.viewShown(false)

    OrvoChat {
        anchors.fill: parent
        vm: page.vm
        pushed: true
        onBackRequested: page.vm.leavePushedPage()
    }
}
