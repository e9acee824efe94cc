import QtQuick
import Velstrom.Ui
import Velstrom.Desktop

// The one top-level window: the splash with the boot screen first, then, once
// start-up has built the services and the boot screen has had its 2400 ms,
// the main window with the desktop shell. The window host sizes and shows it.
//
// A plain Window with nothing but the boot screen in it, so the first frame
// does not wait for the controls or the shell's pages: those compile on the
// loader thread while the boot screen shows.
Window {
    id: window

    property bool bootHeld: false
    // The shell's types, compiled in the background from the moment start-up has built the services.
    readonly property Component shell: DesktopShell.interfaceReady
        ? Qt.createComponent(Qt.resolvedUrl("ShellContent.qml"), Component.Asynchronous) : null
    readonly property bool shellCompiled: shell !== null && shell.status === Component.Ready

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

    // A shell that cannot be built ends the process as a broken main window always has.
    Connections {
        target: window.shell
        function onStatusChanged() {
            if (window.shell.status === Component.Error) {
                console.error("The main window could not be created:", window.shell.errorString());
                Qt.exit(1);
            }
        }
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
        active: DesktopShell.interfaceReady && window.bootHeld && window.shellCompiled
        // The authentication gate chooses the onboarding, the sign-in flow or the shell.
        sourceComponent: window.shell
    }

    Loader {
        anchors.fill: parent
        z: 1000
        active: DesktopShell.interfaceReady
        asynchronous: true
        source: Qt.resolvedUrl("ToastLayer.qml")
    }
}
