#include "core/clock.h"
#include "core/http_client.h"
#include "core/l10n/velstrom_locale.h"
#include "core/preferences.h"
#include "fixtures/fake_http_server.h"
#include "fixtures/quick_window_driver.h"
#include "fixtures/test_support.h"
#include "ui/app_language.h"
#include "ui/velstrom_toast.h"
#include "updates/app_update_service.h"
#include "updates/beta_update_dialog_model.h"
#include "updates/beta_update_gate.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Velstrom_UiPlugin)
Q_IMPORT_QML_PLUGIN(Velstrom_UpdatesPlugin)

using namespace velstrom;
using namespace velstrom::testing;

namespace {

const char kScene[] = R"(
import QtQuick
import Velstrom.Ui
import Velstrom.Updates
Window {
    width: 1000
    height: 700
    visible: true
    BetaUpdateGate {
        anchors.fill: parent
        content: Rectangle { objectName: "signedInContent"; color: "teal" }
    }
}
)";

bool shown(QQuickWindow *window, const char *name)
{
    const QQuickItem *item = itemNamed(window->contentItem(), QString::fromLatin1(name));
    return item && item->isVisible() && item->opacity() > 0.99;
}

} // namespace

// The gate and the dialog as the window shows them: the boot screen until the
// check is done, then the content with the dialog over it.
class TestUpdateGateView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void gateShowsContentAndTheForcedDialog()
    {
        QTemporaryDir dir;
        FakeHttpServer server;
        QVERIFY(server.listen());
        const QByteArray manifest = QJsonDocument(
            QJsonObject {{QStringLiteral("version"), QStringLiteral("1.4.0")}, {QStringLiteral("build"), 58},
                {QStringLiteral("force"), true},
                {QStringLiteral("windows"),
                    QJsonObject {{QStringLiteral("url"), server.baseUrl() + QStringLiteral("/v.exe")}}}})
                                        .toJson();
        FakeHttpServer::Reply reply = FakeHttpServer::Reply::text(200, manifest, "application/json");
        reply.delayMs = 300; // the boot screen is seen while the check runs
        server.setFallback([reply](const FakeHttpServer::Request &) { return reply; });

        QNetworkAccessManager manager;
        HttpClient http(&manager);
        ManualClock clock;
        Preferences prefs(dir.filePath(QStringLiteral("prefs.ini")));
        VelstromLocale locale(&prefs);
        AppLanguage language(&locale);
        VelstromToast toasts {VelstromToast::Timings {}};
        AppUpdateService::Deps deps;
        deps.http = &http;
        deps.prefs = &prefs;
        deps.clock = &clock;
        deps.appOrigin = QUrl(server.baseUrl());
        deps.installedVersion = QStringLiteral("1.3.9");
        deps.installedBuildNumber = QStringLiteral("57");
        AppUpdateService service(deps);
        BetaUpdateDialogModel dialog(BetaUpdateDialogModel::Deps {&service, &toasts, &locale});
        BetaUpdateGate gate(BetaUpdateGate::Deps {&service, &dialog, std::chrono::milliseconds(0)});
        BetaUpdateDialogModel::setInstance(&dialog);
        BetaUpdateGate::setInstance(&gate);
        AppLanguage::setInstance(&language);
        VelstromToast::setInstance(&toasts);

        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        std::unique_ptr<QQuickWindow> window = createSceneWindow(engine, kScene);
        QVERIFY(window);
        QVERIFY(!itemNamed(window->contentItem(), QStringLiteral("signedInContent")));
        QVERIFY(!gate.released());

        QTRY_VERIFY(shown(window.get(), "signedInContent"));
        QTRY_VERIFY(shown(window.get(), "betaUpdateDialog"));
        // Forced: no close button, no Later, and the backdrop does nothing.
        QVERIFY(!shown(window.get(), "betaUpdateClose"));
        QVERIFY(!shown(window.get(), "betaUpdateLater"));
        QVERIFY(shown(window.get(), "betaUpdateInstall"));
        // A click on the backdrop beside the card.
        QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
        QVERIFY(dialog.isOpen());
        QVERIFY(shown(window.get(), "betaUpdateDialog"));

        // A normal update's backdrop closes it.
        dialog.show(AppUpdateOffer {QStringLiteral("1.3.9"), 57, AppUpdateManifest {}, QString()});
        QVERIFY(!dialog.forced());
        QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
        QVERIFY(!dialog.isOpen());
        QVERIFY(!prefs.contains(AppUpdateService::snoozeUntilKey));

        window.reset();
        BetaUpdateDialogModel::setInstance(nullptr);
        BetaUpdateGate::setInstance(nullptr);
        AppLanguage::setInstance(nullptr);
        VelstromToast::setInstance(nullptr);
    }
};

QTEST_MAIN(TestUpdateGateView)
#include "test_update_gate_view.moc"
