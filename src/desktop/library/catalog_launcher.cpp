/*
 * Sends launch, close and add requests to the agent and reports the outcome to QML by signals.
 * Games and apps are marked through setLaunching and sent with sendLaunch; then a failure is
 * reported, the mark is cleared, and sessionsChanged follows an accepted launch. History entries
 * and closing skip the mark. The launcher may be destroyed during a wait, so coroutines that use
 * members afterwards check a QPointer first.
 */
#include "desktop/library/catalog_launcher.h"

#include "agent/active_session.h"
#include "agent/agent_api.h"
#include "agent/agent_endpoints.h"
#include "core/l10n/velstrom_strings.h"
#include "desktop/library/catalog_text.h"
#include "desktop/library/launch_paths.h"
#include "ui/velstrom_toast.h"

#include <QJsonDocument>
#include <QLoggingCategory>
#include <QPointer>

namespace velstrom {

Q_LOGGING_CATEGORY(lcLibrary, "velstrom.library", QtWarningMsg)

CatalogLauncher::CatalogLauncher(AgentApi *api, VelstromToast *toast, QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_toast(toast)
{
}

void CatalogLauncher::setLaunching(QString kind, QString id, QString name)
{
    // The three values change together under one signal, and clearing an already empty mark is
    // silent.
    if (kind == m_launchingKind && id == m_launchingId && name == m_launchingName)
        return;
    m_launchingKind = std::move(kind);
    m_launchingId = std::move(id);
    m_launchingName = std::move(name);
    Q_EMIT launchingChanged();
}

void CatalogLauncher::reportFailure(const QString &message)
{
    Q_EMIT launchFailed(message);
    if (m_toast)
        m_toast->userError(message);
}

// Turns a standard exception into false, so its callers need no handler of their own. It touches
// no member after the wait and so needs no QPointer; the callers check theirs.
QCoro::Task<bool> CatalogLauncher::sendLaunch(QString path)
{
    try {
        const HttpResponse response = co_await m_api->getFirst(std::move(path), launchTimeout);
        co_return response.status == 200;
    } catch (const std::exception &error) {
        qCInfo(lcLibrary) << "launch failed:" << error.what();
        co_return false;
    }
}

QCoro::Task<bool> CatalogLauncher::launchGame(QJsonObject game)
{
    QPointer<CatalogLauncher> self(this);
    // Set before the request so the mark shows during the wait; each way out must clear it while
    // the launcher lives.
    setLaunching(QStringLiteral("game"), CatalogText::of(game.value(QLatin1String("id"))), {});
    QString path = LaunchPaths::forGame(game);
    const bool ok = co_await sendLaunch(std::move(path));
    if (!self)
        co_return ok;
    if (!ok)
        reportFailure(QStringLiteral("Could not launch game"));
    // Cleared before sessionsChanged, so pages that reload on that signal no longer see the game
    // as launching.
    setLaunching({}, {}, {});
    if (ok)
        Q_EMIT sessionsChanged();
    co_return ok;
}

QCoro::Task<bool> CatalogLauncher::launchApp(QJsonObject app)
{
    QPointer<CatalogLauncher> self(this);
    setLaunching(QStringLiteral("app"), {}, CatalogText::of(app.value(QLatin1String("name"))));
    // Without a path there is nothing to send: the mark is cleared and false returned, with no
    // failure message.
    const auto path = LaunchPaths::forApp(app);
    if (!path) {
        setLaunching({}, {}, {});
        co_return false;
    }
    QString request = *path;
    const bool ok = co_await sendLaunch(std::move(request));
    if (!self)
        co_return ok;
    if (!ok)
        reportFailure(QStringLiteral("Could not launch app"));
    setLaunching({}, {}, {});
    if (ok)
        Q_EMIT sessionsChanged();
    co_return ok;
}

QCoro::Task<bool> CatalogLauncher::launchEntry(QJsonObject entry)
{
    const auto path = LaunchPaths::forEntry(entry);
    if (!path)
        co_return false;
    QPointer<CatalogLauncher> self(this);
    try {
        QString request = *path;
        const HttpResponse response = co_await m_api->getFirst(std::move(request), launchTimeout);
        // The answer decides nothing here, except that an accepted launch shows at once.
        if (self && response.status == 200)
            Q_EMIT sessionsChanged();
        co_return true;
    } catch (const std::exception &error) {
        qCInfo(lcLibrary) << "launch failed:" << error.what();
    }
    // Reached only after an exception; a 404 answer, for example, has already returned true above.
    if (self)
        reportFailure(VelstromStrings::current().tr(QStringLiteral("could_not_launch")));
    co_return false;
}

QCoro::Task<bool> CatalogLauncher::closeSession(QJsonObject session)
{
    const auto pid = ActiveSession::pid(session);
    if (!pid)
        co_return false;
    QPointer<CatalogLauncher> self(this);
    try {
        QString path = AgentEndpoints::withId(AgentEndpoints::close, QString::number(*pid));
        co_await m_api->getFirst(std::move(path), closeTimeout);
    } catch (const std::exception &error) {
        qCInfo(lcLibrary) << "close failed:" << error.what();
    }
    // Emitted after a failed request as well, so listeners are told to reload either way.
    if (self)
        Q_EMIT sessionsChanged();
    co_return true;
}

QCoro::Task<bool> CatalogLauncher::addCustom(QString name, QString path, QString type)
{
    // Blank input is refused before a request is made; type is sent as given.
    name = name.trimmed();
    path = path.trimmed();
    if (name.isEmpty() || path.isEmpty())
        co_return false;
    const QJsonObject body {
        {QStringLiteral("name"), name}, {QStringLiteral("exe_path"), path}, {QStringLiteral("type"), type}};
    try {
        std::optional<QJsonValue> json = QJsonValue(body);
        const HttpResponse response
            = co_await m_api->postFirst(AgentEndpoints::customAdd, std::move(json), launchTimeout);
        if (response.status != 200)
            co_return false;
        const QJsonDocument answer = QJsonDocument::fromJson(response.body);
        // A missing status or one of another JSON type compares unequal and gives false; a body
        // that does not parse has no object and also gives false.
        co_return answer.isObject() && answer.object().value(QLatin1String("status")) == QJsonValue(u"success"_qs);
    } catch (const std::exception &error) {
        qCInfo(lcLibrary) << "adding failed:" << error.what();
        co_return false;
    }
}

void CatalogLauncher::launchGameFromUi(const QVariantMap &game)
{
    QPointer<CatalogLauncher> self(this);
    // Runs once launchGame has returned, so launchFinished comes after the mark is cleared and
    // after sessionsChanged. The captured QPointer covers a launcher destroyed meanwhile.
    launchGame(QJsonObject::fromVariantMap(game)).then([self](bool ok) {
        if (self)
            Q_EMIT self->launchFinished(ok);
    });
}

void CatalogLauncher::launchAppFromUi(const QVariantMap &app)
{
    QPointer<CatalogLauncher> self(this);
    launchApp(QJsonObject::fromVariantMap(app)).then([self](bool ok) {
        if (self)
            Q_EMIT self->launchFinished(ok);
    });
}

void CatalogLauncher::addCustomFromUi(const QString &name, const QString &path, const QString &type)
{
    QPointer<CatalogLauncher> self(this);
    addCustom(name, path, type).then([self](bool added) {
        if (self)
            Q_EMIT self->addCustomFinished(added);
    });
}

} // namespace velstrom
