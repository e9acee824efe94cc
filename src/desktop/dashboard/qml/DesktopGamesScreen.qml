import QtQuick
import Velstrom.Dashboard
import Velstrom.Library

CatalogGridPage {
    games: true
    model: PcPages.games
    launcher: PcPages.launcher
}
