import QtQuick
import Velstrom.Ui

// Toasts over every screen. Loaded by address for the same reason as the shell.
ToastHost {}
