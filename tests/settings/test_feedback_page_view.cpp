/*
 * Fills in the feedback page with clicks and keys in a real window, and checks the row that
 * arrives in the table of a development cloud process. Input passes from the QML page to the page
 * model, on to the service and client, and over HTTP to the server; the test then reads the table
 * with a request of its own. The single test keeps one window and one model throughout, so each
 * stage starts from what the stage before left in the form.
 */
#include "account/device_config.h"
#include "cloud/feedback_client.h"
#include "core/http_client.h"
#include "core/l10n/velstrom_locale.h"
#include "core/preferences.h"
#include "desktop/settings/feedback_page_model.h"
#include "fixtures/dev_cloud_process.h"
#include "fixtures/quick_window_driver.h"
#include "fixtures/test_support.h"
#include "settings/feedback_service.h"
#include "ui/app_language.h"
#include "ui/velstrom_toast.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QQmlEngine>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// The QML modules are linked in statically, so their plugins must be named here; otherwise the
// scene's imports could not be resolved.
Q_IMPORT_QML_PLUGIN(Velstrom_UiPlugin)
Q_IMPORT_QML_PLUGIN(Velstrom_SettingsPlugin)

using namespace velstrom;
using namespace velstrom::testing;
using namespace std::chrono_literals;

namespace {

const char kScene[] = R"(
import QtQuick
import Velstrom.Ui
import Velstrom.Settings
Window {
    width: 1000
    height: 720
    visible: true
    DesktopFeedbackScreen { anchors.fill: parent }
}
)";

// Ends the run on an unknown name, so callers use the result without a null check and the message
// tells which name was wrong.
QQuickItem *item(QQuickWindow *window, const char *name)
{
    QQuickItem *found = itemNamed(window->contentItem(), QString::fromLatin1(name));
    if (!found)
        qFatal("no item named %s", name);
    return found;
}

} // namespace

class FeedbackPageViewTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void feedbackTypedOnThePageArrivesInTheCloudTable()
    {
        DevCloudProcess cloud;
        QVERIFY2(cloud.start(), qPrintable(cloud.errorOutput()));
        Preferences prefs(temporaryPreferencesPath());
        VelstromLocale locale(&prefs);
        AppLanguage language(&locale);
        VelstromToast toasts(VelstromToast::Timings {});
        toasts.attachHost();
        toasts.setReducedMotion(true);
        DeviceConfig deviceConfig(&prefs);
        QNetworkAccessManager network;
        network.setProxy(QNetworkProxy::NoProxy);
        HttpClient http(&network);
        FeedbackClient client(&http, QUrl(cloud.origin()), QStringLiteral("development-anon-key"));
        FeedbackService::Deps serviceDeps;
        serviceDeps.client = &client;
        serviceDeps.prefs = &prefs;
        serviceDeps.deviceConfig = &deviceConfig;
        serviceDeps.configured = true;
        // This name comes back below as the line "Device: TEST-PC" in the stored body.
        serviceDeps.deviceName = [] { return QStringLiteral("TEST-PC"); };
        FeedbackService service(serviceDeps);
        QList<QUrl> opened;
        FeedbackPageModel::Deps deps;
        deps.service = &service;
        deps.toasts = &toasts;
        deps.locale = &locale;
        deps.versionLabel = QStringLiteral("v1.0.0 (build 7) · abcdef1");
        deps.inviteLink = QUrl(QStringLiteral("https://invite.example/velstrom"));
        deps.accountEmail = [] { return QStringLiteral("alex@example.com"); };
        deps.openUrl = [&opened](const QUrl &url) {
            opened << url;
            return false; // no browser here
        };
        FeedbackPageModel model(deps);
        // Nothing else hands these objects to QML, so the instances are set before the scene is
        // created.
        FeedbackPageModel::setInstance(&model);
        AppLanguage::setInstance(&language);
        VelstromToast::setInstance(&toasts);

        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        std::unique_ptr<QQuickWindow> window = createSceneWindow(engine, kScene);
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QCOMPARE(model.email(), QStringLiteral("alex@example.com")); // the account's, at first
        QCOMPARE(model.type(), QStringLiteral("feature"));

        // A bad address is refused before anything is sent; the form keeps its text.
        clickItem(window.get(), item(window.get(), "typeChip_bug"));
        clickItem(window.get(), item(window.get(), "feedbackTitle"));
        typeText(window.get(), QStringLiteral("Tray icon missing"));
        QQuickItem *email = item(window.get(), "feedbackEmail");
        email->setProperty("text", QString());
        clickItem(window.get(), email);
        typeText(window.get(), QStringLiteral("alex@localhost"));
        QCOMPARE(model.email(), QStringLiteral("alex@localhost"));
        clickItem(window.get(), item(window.get(), "sendFeedbackButton"));
        QTRY_COMPARE(toasts.kindName(), QStringLiteral("error"));
        QVERIFY(toasts.message().startsWith(QStringLiteral("Enter a valid email address")));
        QCOMPARE(model.title(), QStringLiteral("Tray icon missing"));
        QVERIFY(!model.sent());

        runTask(toasts.dismissCurrent());
        clickItem(window.get(), email);
        typeText(window.get(), QStringLiteral(".dev"));
        clickItem(window.get(), item(window.get(), "feedbackDetails"));
        // Begins with dashes like the separator that precedes the device details, to show that the
        // typed text is kept whole ahead of that block.
        typeText(window.get(), QStringLiteral("-- after the update"));
        clickItem(window.get(), item(window.get(), "sendFeedbackButton"));
        // The send crosses to another process and back, hence the longer wait.
        QTRY_VERIFY_WITH_TIMEOUT(model.sent(), 10000);
        QTRY_VERIFY(item(window.get(), "thankYouCard")->isVisible());
        QVERIFY(!item(window.get(), "feedbackForm")->isVisible());

        HttpRequest list;
        list.url = QUrl(cloud.origin() + QStringLiteral("/rest/v1/feedback"));
        list.headers = {{QByteArrayLiteral("apikey"), QByteArrayLiteral("development-anon-key")}};
        list.timeout = 5s;
        const QJsonArray rows = QJsonDocument::fromJson(runTask(http.send(list)).body).array();
        // An error reply or unreadable body would parse to an empty array, so the count is checked
        // before row 0 is read.
        QCOMPARE(rows.size(), 1);
        const QJsonObject row = rows.at(0).toObject();
        QCOMPARE(row.value(QStringLiteral("title")).toString(), QStringLiteral("Tray icon missing"));
        QCOMPARE(row.value(QStringLiteral("type")).toString(), QStringLiteral("bug"));
        QCOMPARE(row.value(QStringLiteral("email")).toString(), QStringLiteral("alex@localhost.dev"));
        QVERIFY(row.value(QStringLiteral("body")).toString().startsWith(QStringLiteral("-- after the update\n\n--\n")));
        QVERIFY(row.value(QStringLiteral("body")).toString().contains(QStringLiteral("\nDevice: TEST-PC\n")));

        // Another one: title and details cleared, type and e-mail kept.
        clickItem(window.get(), item(window.get(), "sendAnotherButton"));
        QTRY_VERIFY(item(window.get(), "feedbackForm")->isVisible());
        QCOMPARE(model.title(), QString());
        QCOMPARE(model.details(), QString());
        QCOMPARE(model.type(), QStringLiteral("bug"));
        QCOMPARE(model.email(), QStringLiteral("alex@localhost.dev"));
        QCOMPARE(item(window.get(), "feedbackTitle")->property("text").toString(), QString());

        // The community link that cannot open says so.
        clickItem(window.get(), item(window.get(), "communityRow"));
        // The callback has recorded the address and returned false, which is what makes the page
        // show the toast polled for next.
        QCOMPARE(opened, QList<QUrl> {QUrl(QStringLiteral("https://invite.example/velstrom"))});
        QTRY_VERIFY(toasts.message().startsWith(locale.strings().tr(QStringLiteral("could_not_open_discord"))));

        // The page goes first, while the model, toasts and engine still exist, so no binding is
        // left to read the instance when it becomes null.
        window.reset();
        FeedbackPageModel::setInstance(nullptr);
    }
};

// A Quick window needs a GUI application object, which this macro creates.
QTEST_MAIN(FeedbackPageViewTest)
#include "test_feedback_page_view.moc"
