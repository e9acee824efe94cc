import QtQuick
import QtQuick.Dialogs
import Velstrom.Ui
import Velstrom.Friends

// The friends page: search by user name, incoming requests, friends with a
// send button, and a person's public profile over it. `embedded` drops the
// title for the profile page's Friends tab.
Rectangle {
    id: page
    objectName: "friendsPage"
    property var navItem
    property bool embedded: false
    readonly property var vm: FriendsPageModel
    color: Theme.pageBackground

    onEnabledChanged: enabled ? vm.open() : vm.close()
    Component.onCompleted: if (enabled) vm.open()

    Text {
        id: pageTitle
        visible: !page.embedded
        x: Theme.pagePadding
        y: Theme.pageHeaderTop
        width: parent.width - 2 * Theme.pagePadding
        height: page.embedded ? 0 : Theme.pageHeaderHeight
        verticalAlignment: Text.AlignVCenter
        horizontalAlignment: Text.AlignLeft
        text: Strings.tr("friends")
        elide: Text.ElideRight
        color: Theme.text
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontSizeTitle + 2
        font.weight: Font.DemiBold
    }

    Item {
        id: body
        x: page.embedded ? 0 : Theme.pagePadding
        y: page.embedded ? 8 : Theme.pageBodyTop
        width: parent.width - 2 * x
        height: parent.height - y - 16

        VTextField {
            id: searchField
            objectName: "friendSearchField"
            width: parent.width
            iconName: "search"
            placeholderText: Strings.tr("search_friends_hint")
            text: page.vm.searchText
            onTextEdited: page.vm.searchText = text
            Connections {
                target: page.vm
                function onFocusSearchRequested() { searchField.forceActiveFocus() }
            }
        }
        Text {
            id: errorLine
            objectName: "friendErrorLine"
            anchors.top: searchField.bottom
            anchors.topMargin: visible ? 6 : 0
            width: parent.width
            height: visible ? implicitHeight : 0
            visible: page.vm.errorLine.length > 0
            text: page.vm.errorLine
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
            color: Theme.danger
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeLabel
        }

        Item {
            id: content
            anchors.top: errorLine.bottom
            anchors.topMargin: 14
            anchors.bottom: parent.bottom
            width: parent.width

            // Requests and friends.
            Item {
                anchors.fill: parent
                visible: !page.vm.searchMode
                StateView {
                    anchors.centerIn: parent
                    width: Math.min(parent.width, 440)
                    visible: page.vm.loading
                    kind: "loading"
                    title: Strings.tr("phone_loading")
                    message: "Fetching your friends list…"
                }
                StateView {
                    objectName: "noFriends"
                    anchors.centerIn: parent
                    width: Math.min(parent.width, 440)
                    visible: !page.vm.loading && page.vm.requests.length === 0 && page.vm.friends.length === 0
                    iconName: "group"
                    title: Strings.tr("no_friends_yet_add_some_in_friends")
                    actionLabel: Strings.tr("add_friends")
                    onAction: searchField.forceActiveFocus()
                }
                ListView {
                    id: people
                    objectName: "friendList"
                    anchors.fill: parent
                    visible: page.vm.requests.length + page.vm.friends.length > 0
                    clip: true
                    spacing: 8
                    boundsBehavior: Flickable.StopAtBounds
                    model: page.vm.requests.map(p => ({ kind: "request", person: p }))
                        .concat(page.vm.friends.map(p => ({ kind: "friend", person: p })))
                    section.property: "kind"
                    section.delegate: Text {
                        required property string section
                        width: people.width
                        height: 34
                        verticalAlignment: Text.AlignVCenter
                        horizontalAlignment: Text.AlignLeft
                        text: Strings.tr(section === "request" ? "requests" : "friends")
                        color: Theme.textMuted
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fontSizeLabel
                        font.weight: Font.DemiBold
                    }
                    delegate: PersonRow {
                        required property var modelData
                        width: people.width
                        person: modelData.person
                        onTapped: page.vm.openPerson(modelData.person)
                        VButton {
                            visible: modelData.kind === "request"
                            height: 34
                            text: Strings.tr("accept")
                            onClicked: page.vm.requestAccept(modelData.person.uid)
                        }
                        VButton {
                            visible: modelData.kind === "request"
                            height: 34
                            kind: "secondary"
                            text: Strings.tr("decline")
                            onClicked: page.vm.requestDecline(modelData.person.uid)
                        }
                        Item {
                            visible: modelData.kind === "friend"
                            width: sending ? 36 + percent.implicitWidth + 4 : 36
                            height: 36
                            readonly property bool sending: page.vm.sendingUid === modelData.person.uid
                            VIconButton {
                                anchors.fill: parent
                                visible: !parent.sending
                                enabled: page.vm.sendingUid.length === 0
                                iconName: "send"
                                tooltip: Strings.tr("send")
                                onClicked: {
                                    const picker = filePicker.get()
                                    picker.friend = modelData.person
                                    picker.open()
                                }
                            }
                            Text {
                                id: percent
                                objectName: "sendPercent"
                                anchors.verticalCenter: parent.verticalCenter
                                anchors.left: parent.left
                                visible: parent.sending
                                text: Math.round(page.vm.sendProgress * 100) + "%"
                                color: Theme.textMuted
                                font.family: Theme.fontFamily
                                font.pixelSize: Theme.fontSizeCaption
                            }
                            Spinner {
                                anchors.right: parent.right
                                anchors.rightMargin: 6
                                anchors.verticalCenter: parent.verticalCenter
                                visible: parent.sending
                                running: visible
                            }
                        }
                    }
                }
            }

            // Search results.
            Item {
                anchors.fill: parent
                visible: page.vm.searchMode
                Spinner {
                    anchors.centerIn: parent
                    visible: page.vm.searching
                    running: visible
                }
                StateView {
                    objectName: "noUsersFound"
                    anchors.centerIn: parent
                    width: Math.min(parent.width, 440)
                    visible: !page.vm.searching && page.vm.results.length === 0
                    iconName: "person_search"
                    title: Strings.tr("no_users_found")
                    message: Strings.tr("search_friends_empty_body")
                }
                ListView {
                    id: results
                    objectName: "searchResults"
                    anchors.fill: parent
                    visible: !page.vm.searching && page.vm.results.length > 0
                    clip: true
                    spacing: 8
                    boundsBehavior: Flickable.StopAtBounds
                    header: Text {
                        width: results.width
                        height: 34
                        verticalAlignment: Text.AlignVCenter
                        horizontalAlignment: Text.AlignLeft
                        text: Strings.tr("search_results")
                        color: Theme.textMuted
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fontSizeLabel
                        font.weight: Font.DemiBold
                    }
                    model: page.vm.results
                    delegate: PersonRow {
                        required property var modelData
                        width: results.width
                        person: modelData
                        onTapped: page.vm.openPerson(modelData)
                        VIconButton {
                            iconName: "person_add"
                            tooltip: Strings.tr("add_friend")
                            onClicked: page.vm.requestAddFriend(modelData.uid)
                        }
                    }
                }
            }
        }
    }

    PublicProfileScreen {
        objectName: "publicProfile"
        anchors.fill: parent
        z: 5
        visible: page.vm.personOpen
        padding: page.embedded ? 0 : Theme.pagePadding
        vm: page.vm.person
        onCloseRequested: page.vm.closePerson()
    }

    // Built when first opened.
    LazyPopup {
        id: filePicker
        host: page
        FileDialog {
            id: fileDialog
            property var friend: ({})
            fileMode: FileDialog.OpenFile
            onAccepted: page.vm.requestSendFile(fileDialog.friend.uid, fileDialog.friend.displayName, fileDialog.selectedFile)
        }
    }
}
