import QtQuick
import Velstrom.Ui
import Velstrom.Assistant

// The assistant opened over another page, as a question from the voice
// assistant opens it: the same chat, with a back button to the page below.
// The shell's route tells the model when it is shown, so that closing the
// route lets the conversation go only after the page is gone.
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
