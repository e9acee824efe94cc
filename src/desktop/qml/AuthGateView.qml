import QtQuick
import Velstrom.Ui
import Velstrom.Desktop
import Velstrom.Onboarding
import Velstrom.Updates

// The main window's root content, chosen by the authentication gate: the
// boot screen, the onboarding or sign-in flow below the title bar, or the
// signed-in shell (or, for a transfer link, its join screen). Changes
// cross-fade over 380 ms.
Item {
    id: root

    component Layer: Loader {
        property string key
        readonly property bool shown: AuthGate.content === key
        anchors.fill: parent
        active: shown || opacity > 0
        opacity: shown ? 1 : 0
        visible: opacity > 0
        z: shown ? 1 : 0
        Behavior on opacity {
            NumberAnimation { duration: Theme.duration(380); easing.type: Easing.InOutQuad }
        }
    }

    Layer {
        objectName: "bootLayer"
        key: "boot"
        sourceComponent: BootScreen {}
    }

    Layer {
        objectName: "flowLayer"
        key: "flow"
        sourceComponent: DesktopMainWindowGate {
            DesktopTitleBar {
                id: titleBar
                width: parent.width
            }
            OnboardingFlowView {
                objectName: "onboardingFlowView"
                anchors.top: titleBar.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                flow: AuthGate.flow
            }
        }
    }

    Layer {
        objectName: "signedInLayer"
        key: "signedIn"
        // The update gate holds the boot screen until the first update check.
        sourceComponent: BetaUpdateGate {
            content: DesktopMainWindowGate {
                DesktopShellView {
                    anchors.fill: parent
                    visible: AuthGate.pendingTransferCode.length === 0
                }
                // Opened with a transfer link: its join screen first, the shell after.
                Loader {
                    id: transferJoinLayer
                    objectName: "transferJoinLayer"
                    anchors.fill: parent
                    active: AuthGate.pendingTransferCode.length > 0
                    visible: active
                    source: active ? AuthGate.transferJoinPage : ""
                    onLoaded: item.code = AuthGate.pendingTransferCode
                    // A link opened while the join screen shows another code.
                    Connections {
                        target: AuthGate
                        function onPendingTransferCodeChanged() {
                            if (transferJoinLayer.item && AuthGate.pendingTransferCode.length > 0)
                                transferJoinLayer.item.code = AuthGate.pendingTransferCode
                        }
                    }
                }
            }
        }
    }
}
