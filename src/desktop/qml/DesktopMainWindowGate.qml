import QtQuick
import Velstrom.Ui
import Velstrom.Desktop

// Wraps the signed-in interface: while the window is still the splash it shows
// a plain dark area and grows the window first.
Item {
    id: gate

    default property alias content: contentArea.data
    readonly property bool expanded: !DesktopShell.splash.isSplash

    Component.onCompleted: if (DesktopShell.splash.isSplash) DesktopShell.splash.expandToMain()

    Rectangle {
        anchors.fill: parent
        color: "#0A0A0B"
        visible: !gate.expanded
    }
    Item {
        id: contentArea
        anchors.fill: parent
        visible: gate.expanded
    }
}
