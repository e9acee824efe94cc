import QtQuick
import Velstrom.Dashboard
import Velstrom.Library

CatalogGridPage {
    games: false
    model: PcPages.apps
    launcher: PcPages.launcher
}
