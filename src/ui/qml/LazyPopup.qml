import QtQuick

// A popup built at its first opening and kept from then on: a dialog that is
// never opened costs its page nothing. Declare the popup inside it and reach
// it with get(), which builds it when needed, or just open() it:
//
//     LazyPopup { id: details; DetailsPopup { onDone: page.refresh() } }
//     onClicked: { const popup = details.get(); popup.entry = entry; popup.open() }
QtObject {
    id: lazy

    default property Component popup
    // The item the popup belongs to: its window and, unless the popup sets
    // its own parent, what it is placed against.
    required property Item host
    readonly property bool built: instance !== null

    property QtObject instance: null

    function get() {
        if (!instance)
            instance = popup.createObject(host)
        return instance
    }
    function open() { get().open() }
    function close() {
        if (instance)
            instance.close()
    }
}
