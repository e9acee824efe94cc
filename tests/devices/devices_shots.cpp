// Renders the devices page with a registry, access requests and a pairing
// code from the development cloud and the agent simulator into PNG files, in
// English and Arabic, for looking at it without a display.
// Usage: velstrom_devices_shots [folder]
#include "agent/agent_sim_process.h"
#include "cloud/firestore_value.h"
#include "core/l10n/velstrom_locale.h"
#include "devices/devices_rig.h"
#include "fixtures/dev_cloud_process.h"
#include "fixtures/shot_tool.h"
#include "ui/app_language.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

// Statically linked QML plugins have to be imported by name, otherwise the linker may drop them
// and the imports in the scene fail.
Q_IMPORT_QML_PLUGIN(Velstrom_UiPlugin)
Q_IMPORT_QML_PLUGIN(Velstrom_DevicesPlugin)

using namespace velstrom;
using namespace velstrom::testing;

namespace {

// The page sits in a Loader so that it can be built again by changing the property "page".
// ToastHost comes after the Loader and is therefore drawn above it.
const char *kScene = R"(
import QtQuick
import Velstrom.Ui
Window {
    id: root
    property url page
    visible: true
    color: Theme.pageBackground
    Loader { anchors.fill: parent; source: root.page }
    ToastHost { anchors.fill: parent }
}
)";

// Waits for the answer but drops it, so a refused request shows up only as something absent from
// the pictures.
void postJson(HttpClient &http, const QString &url, const QJsonObject &body)
{
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(url);
    request.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    runTask(http.send(request));
}

} // namespace

int main(int argc, char **argv)
{
    // Must come before QGuiApplication, which picks its platform plugin when it is constructed.
    testing::preferOffscreenPlatform();
    QGuiApplication app(argc, argv);
    const QString folder = testing::shotFolder(argc, argv, QStringLiteral("/tmp/velstrom-devices-shots"));

    DevCloudProcess cloud;
    AgentSimProcess sim({QStringLiteral("--agent-id"), QStringLiteral("b7c41f9e2d")});
    const QString base = sim.baseUrl();
    // The rig needs both addresses in its constructor, so there is nothing to draw if the cloud
    // does not start or the simulator has no address.
    if (!cloud.start() || base.isEmpty())
        return 1;
    // Created after the cloud and the simulator and so destroyed before them: its open calls are
    // finished while both still run.
    DevicesRig rig(cloud.origin(), base);
    Preferences prefs(temporaryPreferencesPath());
    VelstromLocale locale(&prefs);
    AppLanguage language(&locale);
    // The three instances are set before the engine loads the scene, so the QML side works with
    // the rig's objects from the start.
    AppLanguage::setInstance(&language);
    VelstromToast::setInstance(&rig.toast);
    DevicesPageModel::setInstance(&rig.model);

    // Signing up comes first, because the device paths below contain the uid and the access
    // requests name the account's email.
    runTask(rig.account.signUp(uniqueEmail(), QStringLiteral("correct-horse")));
    // Only one row has a kind and only one is marked offline, so the pictures also cover devices
    // where these fields are absent.
    const QList<std::pair<QString, QVariantMap>> rows {
        {QStringLiteral("pc-studio"),
            {{QStringLiteral("name"), QStringLiteral("Studio PC")},
                {QStringLiteral("platform"), QStringLiteral("desktop")}}},
        {QStringLiteral("phone-pixel"),
            {{QStringLiteral("name"), QStringLiteral("Pixel 8 Pro")},
                {QStringLiteral("platform"), QStringLiteral("android")},
                {QStringLiteral("kind"), QStringLiteral("phone")}}},
        {QStringLiteral("phone-iphone"),
            {{QStringLiteral("name"), QStringLiteral("iPhone 15")}, {QStringLiteral("platform"), QStringLiteral("ios")},
                {QStringLiteral("online"), false}}},
        {QStringLiteral("tablet-ipad"),
            {{QStringLiteral("name"), QStringLiteral("iPad Air")},
                {QStringLiteral("platform"), QStringLiteral("ipad")}}},
    };
    for (const auto &[id, fields] : rows) {
        QVariantMap data = fields;
        // The cloud fills in this time when it stores the row, so the devices count as just seen
        // whatever the local clock says.
        data.insert(QStringLiteral("lastSeenAt"), FieldValue::serverTimestamp());
        runTask(rig.documents.setMerge(rig.devicePath(id), data));
    }
    const QString requests = cloud.origin() + QStringLiteral("/_dev/accessRequests");
    postJson(rig.http, requests,
        {{QStringLiteral("owner_email"), rig.account.email()},
            {QStringLiteral("requester_name"), QStringLiteral("Nina Haddad")},
            {QStringLiteral("requester_email"), QStringLiteral("nina@example.com")},
            {QStringLiteral("device_name"), QStringLiteral("Galaxy S24")}});
    // This body names only the owner, so anything shown for the requester or the device of this
    // request does not come from here.
    postJson(rig.http, requests, {{QStringLiteral("owner_email"), rig.account.email()}});
    // The id must be that of a row stored above, or the page has no device to mark as the main
    // phone.
    rig.mobilePrefs.setDesktopMainPhoneId(QStringLiteral("phone-pixel"));

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.loadData(kScene);
    // loadData() returns no error, so an empty list of root objects is the sign that the scene did
    // not load.
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    auto shoot = [&](const QString &name) {
        testing::saveShot(window, folder + QLatin1Char('/') + name + QStringLiteral(".png"), 700);
    };
    const QUrl page(QStringLiteral("qrc:/qt/qml/Velstrom/Devices/qml/DevicesPage.qml"));
    // Two languages and two sizes give four pictures, the first named devices-en-1040x720.png.
    for (const QString &code : {QStringLiteral("en"), QStringLiteral("ar")}) {
        locale.setLanguage(code);
        for (const QSize size : {QSize(1040, 720), QSize(760, 900)}) {
            window->resize(size);
            // Setting the same address again would change nothing and keep the old page. The empty
            // address unloads it first, so each picture starts from a new page.
            window->setProperty("page", QUrl());
            window->setProperty("page", page);
            // Runs the event loop for a fixed time so that the page can fetch its data and settle;
            // no signal is awaited, so a slower load would be caught halfway.
            QTest::qWait(1500);
            shoot(QStringLiteral("devices-%1-%2x%3").arg(code).arg(size.width()).arg(size.height()));
        }
    }
    // The loop ends in Arabic at 760 by 900, so language and size are set again for the last
    // picture.
    locale.setLanguage(QStringLiteral("en"));
    window->resize(1040, 720);
    window->setProperty("page", QUrl());
    window->setProperty("page", page);
    QTest::qWait(1500);
    // The sheet is looked up by its objectName and opened for the first stored device. If it is
    // not found, the picture is still taken, just without the question.
    if (QObject *sheet = window->findChild<QObject *>(QStringLiteral("removeDeviceSheet")))
        QMetaObject::invokeMethod(sheet, "ask", Q_ARG(QString, QStringLiteral("pc-studio")));
    shoot(QStringLiteral("devices-remove-confirm"));
    return 0;
}
