import QtQuick
import Velstrom.Ui

// Page 3: the name used on the profile and when sending files.
Item {
    id: page

    property var flow
    property bool current: false

    onCurrentChanged: if (current) nameField.forceActiveFocus()

    Column {
        width: Math.min(page.width - 64, 560)
        anchors.centerIn: parent
        spacing: 28

        OnboardingPageHeader {
            width: parent.width
            badge: Strings.tr("ob_name_badge")
            title: Strings.tr("ob_name_title")
            body: Strings.tr("ob_name_body")
        }
        VTextField {
            id: nameField
            objectName: "nameField"
            width: parent.width
            implicitHeight: 48
            iconName: "person"
            placeholderText: Strings.tr("ob_name_hint")
            text: page.flow ? page.flow.name : ""
            onTextEdited: page.flow.name = text
            onAccepted: page.flow.primary()
        }
    }
}
