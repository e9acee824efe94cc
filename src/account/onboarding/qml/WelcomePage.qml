import QtQuick
import Velstrom.Ui

// Page 0: what Velstrom does, with three feature rows sliding in one after the other.
Item {
    id: page

    property var flow
    property bool current: false

    readonly property var features: [
        { icon: "settings_remote", title: "ob_feature_remote_title", sub: "ob_feature_remote_sub", delay: 40 },
        { icon: "auto_awesome", title: "ob_feature_ai_title", sub: "ob_feature_ai_sub", delay: 100 },
        { icon: "folder_shared", title: "ob_feature_files_title", sub: "ob_feature_files_sub", delay: 160 }
    ]

    Column {
        width: Math.min(page.width - 64, 560)
        anchors.centerIn: parent
        spacing: 28

        OnboardingPageHeader {
            width: parent.width
            badge: Strings.tr("ob_welcome_badge")
            title: Strings.tr("ob_welcome_title")
            body: Strings.tr("ob_welcome_body")
        }

        Column {
            width: parent.width
            spacing: 10
            Repeater {
                model: page.features
                OnboardingFeatureRow {
                    id: feature
                    required property var modelData
                    width: parent.width
                    iconName: modelData.icon
                    title: Strings.tr(modelData.title)
                    subtitle: Strings.tr(modelData.sub)
                    opacity: 0
                    transform: Translate { id: shift; x: 36 }

                    SequentialAnimation {
                        id: slideIn
                        PauseAnimation { duration: Theme.duration(feature.modelData.delay) }
                        ParallelAnimation {
                            NumberAnimation { target: feature; property: "opacity"; to: 1; duration: Theme.duration(260); easing.type: Easing.OutCubic }
                            NumberAnimation { target: shift; property: "x"; to: 0; duration: Theme.duration(260); easing.type: Easing.OutCubic }
                        }
                    }
                    Component.onCompleted: if (page.current) slideIn.start()
                    Connections {
                        target: page
                        function onCurrentChanged() {
                            if (page.current && feature.opacity < 1)
                                slideIn.start()
                        }
                    }
                }
            }
        }
    }
}
