import QtQuick
import Velstrom.Ui
import Velstrom.Assistant

// The assistant opened over another page, as a question from the voice
// assistant opens it: the same chat, with a back button to the page below.
// Whoever opens and closes the route tells the model it is shown: changing
// the conversation from here while the page is torn down would rebuild the
// delegates being destroyed.
Rectangle {
    id: page
    objectName: "orvoPushedPage"
    readonly property var vm: OrvoScreenModel
    color: Theme.pageBackground

    OrvoChat {
        anchors.fill: parent
        vm: page.vm
        pushed: true
        onBackRequested: page.vm.leavePushedPage()
    }
}
