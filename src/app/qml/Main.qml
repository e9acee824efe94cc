import QtQuick
import QtQuick.Controls
import Velstrom.Ui
import Velstrom.Desktop

// The one top-level window: the splash with the boot screen first, then, once
// start-up has built the services and the boot screen has had its 2400 ms,
// the main window with the desktop shell. The window host sizes and shows it.
ApplicationWindow {
    id: window

    property bool bootHeld: false

    title: "Velstrom"
    width: 360
    height: 440
    visible: false
    flags: Qt.Window | Qt.FramelessWindowHint
    // In the gaming form the card's own corners show.
    color: DesktopShell.hudOnly ? "transparent" : Theme.pageBackground
    LayoutMirroring.enabled: false
    LayoutMirroring.childrenInherit: true

    // The kit's theme follows the stored appearance.
    Binding {
        target: Theme
        property: "dark"
        value: PcHomeAppearanceStore.isDark
    }
    Binding {
        target: Theme
        property: "reducedMotion"
        value: PcHomeAppearanceStore.reduceMotion
    }

    Timer {
        interval: 2400
        running: true
        onTriggered: window.bootHeld = true
    }

    // Gone once the content is there: nothing of it keeps running behind the shell.
    Loader {
        anchors.fill: parent
        active: !content.active
        sourceComponent: BootScreen {}
    }

    Loader {
        id: content
        anchors.fill: parent
        active: DesktopShell.interfaceReady && window.bootHeld
        // The authentication gate chooses the onboarding, the sign-in flow or the shell.
        sourceComponent: AuthGateView {}
    }

    Loader {
        anchors.fill: parent
        z: 1000
        active: DesktopShell.interfaceReady
        sourceComponent: ToastHost {}
    }
}
