import QtQuick
import Velstrom.Desktop

// What the window shows after the boot screen. Loaded by address, so the
// splash does not wait for the shell's types to compile.
AuthGateView {}
