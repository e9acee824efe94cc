// Renders each toast kind and an error banner in English and Arabic into PNG
// files, for looking at the visual kit without a display.
#include "core/errors/velstrom_error.h"
#include "core/l10n/velstrom_locale.h"
#include "core/preferences.h"
#include "fixtures/shot_tool.h"
#include "fixtures/test_support.h"
#include "ui/app_language.h"
#include "ui/toolkit_language.h"
#include "ui/velstrom_toast.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

// Keeps the module linked in, so that the import in kScene can be resolved.
Q_IMPORT_QML_PLUGIN(Velstrom_UiPlugin)

using namespace velstrom;

namespace {

// One window serves both kinds of picture: bannerMode shows either the toast host or the column
// with the banner and the language switcher. Mirroring is switched off for all children, so the
// Arabic pictures keep the left to right layout.
const char *kScene = R"(
import QtQuick
import Velstrom.Ui
Window {
    width: 720; height: 260; visible: true
    color: Theme.pageBackground
    LayoutMirroring.enabled: false
    LayoutMirroring.childrenInherit: true
    property var bannerError: ({})
    property bool bannerMode: false
    Column {
        visible: bannerMode
        x: 24; y: 24; width: parent.width - 48; spacing: 16
        VelstromErrorBanner { width: parent.width; error: bannerError }
        LanguageSwitcher { compact: true }
    }
    ToastHost { anchors.fill: parent; visible: !bannerMode }
}
)";

} // namespace

int main(int argc, char **argv)
{
    // Has to come before the application object, which chooses its platform while it is being
    // constructed.
    testing::preferOffscreenPlatform();
    QGuiApplication app(argc, argv);
    const QString folder = testing::shotFolder(argc, argv, QStringLiteral("/tmp/velstrom-shots"));

    Preferences prefs(testing::temporaryPreferencesPath());
    VelstromLocale locale(&prefs);
    // From here up, each object points to the one before it, so the order of declaration is also
    // what keeps them valid at shutdown.
    AppLanguage language(&locale);
    VelstromToast toast {VelstromToast::Timings {}};
    toast.setReducedMotion(true); // stills, not motion
    // Both instances are set before the scene is loaded, because its controls use them.
    AppLanguage::setInstance(&language);
    VelstromToast::setInstance(&toast);

    // Declared after the objects that the scene uses, so the scene is destroyed first.
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    ToolkitLanguage toolkit(&engine);
    engine.loadData(kScene);
    // QML that fails to load leaves no root object; the tool then ends with an error code and
    // writes no pictures.
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());

    for (const QString &code : {QStringLiteral("en"), QStringLiteral("ar")}) {
        locale.setLanguage(code);
        toolkit.apply(code);
        // Fetched after the language is set, so the texts belong to this round.
        const VelstromStrings strings = locale.strings();
        // The English round ends in banner mode, which hides the toast host, so it is reset before
        // the Arabic toasts.
        window->setProperty("bannerMode", false);

        // Each toast replaces the one before it. With reduced motion there is no exit to wait for
        // between two pictures.
        toast.success(strings.agentRestarted());
        testing::saveShot(window, folder + QStringLiteral("/toast-success-%1.png").arg(code));
        toast.info(strings.tr(QStringLiteral("beta_update_available")));
        testing::saveShot(window, folder + QStringLiteral("/toast-info-%1.png").arg(code));
        toast.warning(strings.agentOfflineSub());
        testing::saveShot(window, folder + QStringLiteral("/toast-warning-%1.png").arg(code));
        toast.showError(VelstromError::fromCode(QStringLiteral("VL-NET-002")));
        testing::saveShot(window, folder + QStringLiteral("/toast-error-%1.png").arg(code));
        toast.userError(strings.tr(QStringLiteral("could_not_launch_game")));
        testing::saveShot(window, folder + QStringLiteral("/toast-user-error-%1.png").arg(code));

        toast.dismiss();
        // The error is filled in before the banner is shown. QML reads it as a map, so it is
        // converted first.
        window->setProperty("bannerError",
            VelstromError::fromCode(QStringLiteral("VL-PAIR-001"), QStringLiteral("HTTP 404")).toVariantMap());
        window->setProperty("bannerMode", true);
        testing::saveShot(window, folder + QStringLiteral("/banner-%1.png").arg(code));
    }
    return 0;
}
