import QtQuick
import Velstrom.Ui

// Page 1: light or dark, and the interface language.
Item {
    id: page

    property var flow
    property bool current: false

    readonly property var languages: [
        { code: "en", english: "English", native: "English" },
        { code: "ar", english: "Arabic", native: "العربية" }
    ]

    component ChoiceCard: Rectangle {
        id: card
        property bool selected: false
        signal picked()
        height: 64
        radius: Theme.radius
        color: selected ? Theme.accentSoft : (hover.containsMouse ? Theme.surfaceHover : Theme.surface)
        border.color: selected ? Theme.accent : Theme.border
        border.width: selected ? 2 : 1
        Behavior on color { ColorAnimation { duration: Theme.duration(Theme.durationShort) } }
        MouseArea {
            id: hover
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: card.picked()
        }
    }

    Column {
        width: Math.min(page.width - 64, 560)
        anchors.centerIn: parent
        spacing: 22

        OnboardingPageHeader {
            width: parent.width
            badge: Strings.tr("ob_personalize_badge")
            title: Strings.tr("ob_personalize_title")
            body: Strings.tr("ob_personalize_body")
        }

        Text {
            text: Strings.tr("appearance")
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeHeading
            font.weight: Font.DemiBold
        }
        Row {
            width: parent.width
            spacing: 12
            Repeater {
                model: [{ dark: false, icon: "light_mode", label: "light_mode" }, { dark: true, icon: "dark_mode", label: "dark_mode" }]
                ChoiceCard {
                    required property var modelData
                    objectName: modelData.dark ? "darkChoice" : "lightChoice"
                    width: (parent.width - 12) / 2
                    selected: !!page.flow && page.flow.isDark === modelData.dark
                    onPicked: page.flow.setAppearance(modelData.dark)
                    Row {
                        anchors.left: parent.left
                        anchors.leftMargin: 16
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 12
                        Icon {
                            name: modelData.icon
                            size: 22
                            color: parent.parent.selected ? Theme.accent : Theme.textMuted
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        Text {
                            text: Strings.tr(modelData.label)
                            color: Theme.text
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.fontSizeBody + 1
                            font.weight: Font.DemiBold
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                }
            }
        }

        Text {
            width: parent.width
            text: Strings.tr("ob_lang_title").replace("\n", " ")
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeHeading
            font.weight: Font.DemiBold
            horizontalAlignment: Text.AlignLeft
        }
        Row {
            width: parent.width
            spacing: 12
            Repeater {
                model: page.languages
                ChoiceCard {
                    id: languageCard
                    required property var modelData
                    objectName: "language_" + modelData.code
                    width: (parent.width - 12) / 2
                    selected: !!page.flow && page.flow.language === modelData.code
                    onPicked: page.flow.setLanguage(modelData.code)
                    LanguageFlag {
                        id: flag
                        anchors.left: parent.left
                        anchors.leftMargin: 16
                        anchors.verticalCenter: parent.verticalCenter
                        code: languageCard.modelData.code
                    }
                    Column {
                        anchors.left: flag.right
                        anchors.leftMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2
                        Text {
                            text: languageCard.modelData.english
                            color: Theme.text
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.fontSizeBody + 1
                            font.weight: Font.DemiBold
                        }
                        Text {
                            text: languageCard.modelData.native
                            color: Theme.textMuted
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.fontSizeLabel
                        }
                    }
                    Rectangle {
                        visible: languageCard.selected
                        anchors.right: parent.right
                        anchors.rightMargin: 16
                        anchors.verticalCenter: parent.verticalCenter
                        width: 22
                        height: 22
                        radius: 11
                        color: Theme.accent
                        Icon {
                            anchors.centerIn: parent
                            name: "check"
                            size: 16
                            color: Theme.accentContent
                        }
                    }
                }
            }
        }
    }
}
