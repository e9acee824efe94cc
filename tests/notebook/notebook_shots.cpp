// Renders the notebook page with sample notebooks into PNG files, in English
// and Arabic: the covers grid, a text card open and a checklist open.
// Usage: velstrom_notebook_shots [folder]
#include "core/l10n/velstrom_locale.h"
#include "fixtures/shot_tool.h"
#include "notebook/notebook_samples.h"
#include "notebook_local_rig.h"
#include "ui/app_language.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

// References the plugins so that a static link keeps them; the imports in the scene and page
// depend on that. The macro belongs at global scope, outside any namespace.
Q_IMPORT_QML_PLUGIN(Velstrom_UiPlugin)
Q_IMPORT_QML_PLUGIN(Velstrom_NotebookPlugin)

using namespace velstrom;
using namespace velstrom::testing;

namespace {

// The window's page property drives the Loader, so main() changes pages by setting one property.
const char *kScene = R"(
import QtQuick
import Velstrom.Ui
Window {
    id: root
    property url page
    visible: true
    width: 1280
    height: 720
    color: Theme.pageBackground
    Loader { anchors.fill: parent; source: root.page }
}
)";

} // namespace

int main(int argc, char **argv)
{
    // Has to come before QGuiApplication, which picks its platform plugin while being constructed.
    preferOffscreenPlatform();
    QGuiApplication app(argc, argv);
    const QString folder = shotFolder(argc, argv, QStringLiteral("/tmp/velstrom-notebook-shots"));

    NotebookLocalRig rig;
    rig.seed(NotebookSamples::notebooks(rig.clock.now()));
    // The screen and language instances are set before the engine loads any QML that could ask for
    // them.
    NotebookShellModel::setInstance(&rig.screen);
    Preferences prefs(temporaryPreferencesPath());
    VelstromLocale locale(&prefs);
    AppLanguage language(&locale);
    AppLanguage::setInstance(&language);

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.loadData(kScene);
    // loadData() reports a broken scene by leaving no root object.
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    const QUrl page(QStringLiteral("qrc:/qt/qml/Velstrom/Notebook/qml/DesktopCrossNotesScreen.qml"));
    bool ok = true;
    for (const QString &code : {QStringLiteral("en"), QStringLiteral("ar")}) {
        locale.setLanguage(code);
        // Setting the same URL again would not count as a change, so it is cleared first; the
        // second round then builds the page anew in Arabic.
        window->setProperty("page", QUrl());
        window->setProperty("page", page);
        QTest::qWait(400);
        // The screen model outlives the page: in the second round it still has the checklist open
        // from the first.
        rig.screen.showNotebooks();
        // A failed shot clears ok but does not stop the loop, so the remaining pictures are still
        // attempted and the exit code is 1.
        ok &= saveShot(window, folder + QStringLiteral("/notebook-%1-covers.png").arg(code), 500);
        rig.screen.openNotebook(QStringLiteral("trip"));
        rig.screen.openCard(QStringLiteral("trip-plan"));
        ok &= saveShot(window, folder + QStringLiteral("/notebook-%1-text-card.png").arg(code), 500);
        rig.screen.openCard(QStringLiteral("trip-pack"));
        ok &= saveShot(window, folder + QStringLiteral("/notebook-%1-checklist.png").arg(code), 500);
    }
    return ok ? 0 : 1;
}
