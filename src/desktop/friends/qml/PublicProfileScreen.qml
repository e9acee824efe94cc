import QtQuick
import Velstrom.Ui
import Velstrom.Friends

// A person's public profile over the friends page, with the buttons their
// relation allows.
Rectangle {
    id: screen
    property var vm
    property int padding: Theme.pagePadding
    signal closeRequested()
    color: Theme.pageBackground

    Item {
        id: header
        x: screen.padding - 8
        y: Theme.pageHeaderTop
        width: parent.width - 2 * x
        height: Theme.pageHeaderHeight
        VIconButton {
            objectName: "backButton"
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            iconName: "arrow_back"
            tooltip: Strings.tr("close")
            onClicked: screen.closeRequested()
        }
        Text {
            anchors.left: parent.left
            anchors.leftMargin: 48
            anchors.verticalCenter: parent.verticalCenter
            text: Strings.tr("profile")
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeHeading
            font.weight: Font.DemiBold
        }
    }

    Spinner {
        anchors.centerIn: parent
        visible: screen.vm && screen.vm.loading
        running: visible
    }
    Text {
        objectName: "couldNotLoad"
        anchors.centerIn: parent
        visible: screen.vm && screen.vm.failed
        text: Strings.tr("could_not_load_profile")
        color: Theme.textMuted
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontSizeBody
    }

    Flickable {
        x: screen.padding
        anchors.top: header.bottom
        anchors.topMargin: 8
        anchors.bottom: parent.bottom
        width: Math.min(parent.width - 2 * screen.padding, 760)
        visible: screen.vm && !screen.vm.loading && !screen.vm.failed
        contentHeight: column.implicitHeight + 24
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        Column {
            id: column
            width: parent.width
            spacing: 18
            ProfileShowcaseView {
                width: parent.width
                displayName: screen.vm ? screen.vm.person.displayName || "" : ""
                username: screen.vm ? screen.vm.person.username || "" : ""
                photoUrl: screen.vm ? screen.vm.person.photoUrl || "" : ""
                bio: screen.vm ? screen.vm.person.bio || "" : ""
                showcase: screen.vm ? screen.vm.person.showcase || ({}) : ({})
            }
            Row {
                spacing: 10
                visible: screen.vm && screen.vm.relation === "respond"
                VButton {
                    objectName: "acceptButton"
                    text: Strings.tr("accept")
                    enabled: !screen.vm.busy
                    onClicked: screen.vm.requestAccept()
                }
                VButton {
                    objectName: "declineButton"
                    kind: "secondary"
                    text: Strings.tr("decline")
                    enabled: !screen.vm.busy
                    onClicked: screen.vm.requestDecline()
                }
            }
            VButton {
                objectName: "addFriendButton"
                visible: screen.vm && (screen.vm.relation === "add" || screen.vm.relation === "requestSent")
                iconName: "person_add"
                text: Strings.tr(screen.vm && screen.vm.relation === "requestSent" ? "request_sent" : "add_friend")
                onClicked: screen.vm.requestAddFriend()
            }
            Text {
                objectName: "alreadyFriends"
                width: parent.width
                visible: screen.vm && screen.vm.relation === "friends"
                text: Strings.tr("already_friends")
                horizontalAlignment: Text.AlignHCenter
                color: Theme.textMuted
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSizeBody
            }
        }
    }
}
