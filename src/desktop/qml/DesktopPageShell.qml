import QtQuick
import Velstrom.Ui

// The common page frame of the shell's pages: a header row with the title, an
// optional trailing element and an optional refresh button, then the body.
// The kit's frame, so pages of every module share one header position.
VPageFrame {
    color: "transparent"
}
