import QtQuick
import Velstrom.Ui
import Velstrom.Updates

// Wraps the signed-in content: the boot screen stays while the first update
// check runs (at least 2400 ms), then the content takes over; the update
// dialog lies above both.
Item {
    id: gate
    objectName: "betaUpdateGate"

    property Component content

    Component.onCompleted: BetaUpdateGateModel.start()
    Component.onDestruction: BetaUpdateGateModel.stop()

    Loader {
        objectName: "betaUpdateBoot"
        anchors.fill: parent
        active: !BetaUpdateGateModel.released
        sourceComponent: BootScreen {}
    }
    Loader {
        objectName: "betaUpdateContent"
        anchors.fill: parent
        active: BetaUpdateGateModel.released
        sourceComponent: gate.content
    }
    BetaUpdateDialog {
        anchors.fill: parent
    }
}
