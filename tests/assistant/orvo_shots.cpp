// Renders the assistant page into PNG files, in English and Arabic: a chat
// with a Markdown reply and its sources, a reply pending with the trail and
// two queued messages, the trail opened, the history drawer, and a new chat.
// Usage: velstrom_orvo_shots [folder]
#include "assistant/orvo_samples.h"
#include "core/l10n/velstrom_locale.h"
#include "fixtures/shot_tool.h"
#include "orvo_screen_rig.h"
#include "ui/app_language.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

// Links the two static QML modules into the tool, so that the scene's import and the page loaded
// from the resources can be resolved.
Q_IMPORT_QML_PLUGIN(Velstrom_UiPlugin)
Q_IMPORT_QML_PLUGIN(Velstrom_AssistantPlugin)

using namespace velstrom;
using namespace velstrom::testing;

namespace {

// The window stays for all the pictures, and only the Loader's page is exchanged through the root
// property.
const char *kScene = R"(
import QtQuick
import Velstrom.Ui
Window {
    id: root
    property url page
    visible: true
    width: 1100
    height: 720
    color: Theme.pageBackground
    Loader { anchors.fill: parent; source: root.page }
}
)";

// Through the visual tree: rows made by views and loaders are found there.
QQuickItem *findIn(QQuickItem *item, const QString &name)
{
    // Searches depth first, the item itself before its children, and returns the first match. With
    // repeated names, the one earliest in the tree is taken.
    if (item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = findIn(child, name))
            return found;
    }
    return nullptr;
}

// Returns null when the page has no such item; callers then skip that action and still take the
// picture.
QQuickItem *find(QQuickWindow *window, const char *name)
{
    return findIn(window->contentItem(), QString::fromLatin1(name));
}

} // namespace

int main(int argc, char **argv)
{
    // Has to come before the application object, which picks its platform plugin when it is
    // constructed.
    preferOffscreenPlatform();
    QGuiApplication app(argc, argv);
    const QString folder = shotFolder(argc, argv, QStringLiteral("/tmp/velstrom-orvo-shots"));

    // Replies stay pending while the pictures are taken.
    OrvoScreenRig rig(60000, {std::chrono::seconds(60), std::chrono::seconds(60)});
    // The model and the language are set as instances before any QML loads, so the page finds them
    // when it is created.
    OrvoScreenModel::setInstance(&rig.screen);
    Preferences prefs(temporaryPreferencesPath());
    VelstromLocale locale(&prefs);
    AppLanguage language(&locale);
    AppLanguage::setInstance(&language);

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.loadData(kScene);
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    const QUrl page(QStringLiteral("qrc:/qt/qml/Velstrom/Assistant/qml/OrvoScreen.qml"));
    // A failed picture does not stop the run: the others are still taken, and the exit code
    // becomes 1 at the end.
    bool ok = true;
    for (const QString &code : {QStringLiteral("en"), QStringLiteral("ar")}) {
        locale.setLanguage(code);
        rig.screen.close();
        // The sample history is dated from the rig's manual clock, and it is stored while no chat
        // is open, before the page is loaded anew.
        rig.prefs.setString(
            OrvoChatStore::preferenceKey, QString::fromUtf8(OrvoSamples::history(rig.clock.now()).encode()));
        // Assigning the same address again would change nothing and leave the old page in place.
        // Clearing it first makes the Loader build a new page for each language.
        window->setProperty("page", QUrl());
        window->setProperty("page", page);
        QTest::qWait(400);
        ok &= saveShot(window, folder + QStringLiteral("/orvo-%1-reply.png").arg(code), 600);

        // The first question is sent and stays without an answer because of the long reply delay,
        // so the next two are queued behind it.
        rig.type(QStringLiteral("Is my PC ready for the new release today?"));
        rig.type(QStringLiteral("Also check the GPU temperature"));
        rig.type(QStringLiteral("And open Discord"));
        // Stopping the activity and advancing it once by hand puts the trail at a fixed point, so
        // the picture does not depend on timing.
        rig.screen.activity()->stop();
        rig.screen.activity()->advance();
        ok &= saveShot(window, folder + QStringLiteral("/orvo-%1-pending-queue.png").arg(code), 600);
        if (QQuickItem *trail = find(window, "orvoTrail"))
            trail->setProperty("expanded", true);
        ok &= saveShot(window, folder + QStringLiteral("/orvo-%1-trail-open.png").arg(code), 600);

        // Emits the button's signal directly, so no pointer position is needed to open the drawer.
        if (QQuickItem *menu = find(window, "orvoMenu"))
            QMetaObject::invokeMethod(menu, "clicked");
        ok &= saveShot(window, folder + QStringLiteral("/orvo-%1-drawer.png").arg(code), 600);
        // Loading the page again removes the open drawer and the expanded trail before the new
        // chat is shown.
        rig.screen.close();
        window->setProperty("page", QUrl());
        window->setProperty("page", page);
        QTest::qWait(300);
        rig.screen.newChat();
        ok &= saveShot(window, folder + QStringLiteral("/orvo-%1-new-chat.png").arg(code), 600);
    }
    return ok ? 0 : 1;
}
