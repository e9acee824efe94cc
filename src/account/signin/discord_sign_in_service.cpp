/*
 * Signs in with Discord through backend functions: it creates a session, opens the consent page
 * named in the answer, polls the session until a token arrives and trades that token for an
 * AuthUser. One deadline, fixed at the start, covers the session request and the polling. The
 * coroutines copy dependencies into locals, because the service may be destroyed while they are
 * suspended. An error text sent by the backend is preferred to the translated one.
 */
#include "account/signin/discord_sign_in_service.h"

#include "account/signin/external_browser.h"
#include "account/signin/sign_in_log.h"
#include "cloud/auth_exception.h"
#include "cloud/cloud_account.h"
#include "core/clock.h"
#include "core/http_client.h"
#include "core/l10n/velstrom_strings.h"
#include "core/velstrom_env.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QUrlQuery>

#include <QCoroTimer>

namespace velstrom {

namespace {

QJsonObject objectBody(const QByteArray &body)
{
    // Anything but a JSON object counts as an empty answer.
    return QJsonDocument::fromJson(body).object();
}

// A value of another JSON type reads as empty, just like a missing one, so callers test only for
// emptiness.
QString textField(const QJsonObject &body, const QString &name)
{
    const QJsonValue value = body.value(name);
    return value.isString() ? value.toString() : QString();
}

// One call of the flow, bounded by the time left before the flow's deadline,
// so a peer that never answers cannot hold the flow past it. Running out of
// time is the flow's timeout; any other transport failure is an account-style
// network failure, mapped like the account service's own.
QCoro::Task<HttpResponse> sendBeforeDeadline(
    HttpClient *http, const Clock *clock, qint64 deadlineMs, HttpRequest request, QString timeoutText)
{
    // The time left becomes the request's timeout: 299 s into a 300 s flow, a request gets 1 s. At
    // zero or below nothing is sent.
    const qint64 left = deadlineMs - clock->nowMs();
    if (left <= 0)
        throw AuthException(QStringLiteral("discord-oauth-timeout"), timeoutText);
    request.timeout = std::chrono::milliseconds(left);
    try {
        co_return co_await http->send(request);
    } catch (const NetworkError &error) {
        if (error.kind() == NetworkError::Kind::Timeout)
            throw AuthException(QStringLiteral("discord-oauth-timeout"), timeoutText);
        throw AuthException::networkFailure(error.message());
    }
}

} // namespace

DiscordSignInService::DiscordSignInService(Deps deps, Options options, QObject *parent)
    : QObject(parent)
    , m_deps(deps)
    , m_options(options)
{
}

DiscordSignInService::DiscordSignInService(Deps deps, QObject *parent)
    : DiscordSignInService(deps, Options {}, parent)
{
}

QString DiscordSignInService::text(const QString &key) const
{
    return m_deps.strings ? m_deps.strings->tr(key) : VelstromStrings::current().tr(key);
}

QCoro::Task<AuthUser> DiscordSignInService::signIn()
{
    const Deps deps = m_deps;
    QPointer<DiscordSignInService> self(this);
    // One deadline for the whole flow, the session request included.
    const qint64 deadline = deps.clock->nowMs() + m_options.deadline.count();
    const QString timeoutText = text(QStringLiteral("discord_sign_in_timeout"));

    HttpRequest create;
    create.method = "POST";
    create.url = deps.env->apiFunction(QStringLiteral("createDiscordAuthSession"));
    create.headers = {{"Content-Type", "application/json"}};
    create.body = QByteArrayLiteral("{}");
    const HttpResponse created = co_await sendBeforeDeadline(deps.http, deps.clock, deadline, create, timeoutText);
    // The steps below use members again through text() and pollForToken(), so the flow can go on
    // only if the service survived the wait.
    if (!self)
        throw AuthException(QStringLiteral("discord-oauth-timeout"), QStringLiteral("Sign-in was abandoned"));
    const QJsonObject body = objectBody(created.body);

    // A missing or non-boolean "ok" reads as false, so status 200 with an empty object is refused
    // too.
    if (created.status != 200 || body.value(QStringLiteral("ok")).toBool() != true) {
        const QString error = textField(body, QStringLiteral("error"));
        throw AuthException(QStringLiteral("discord-not-configured"),
            error.isEmpty() ? text(QStringLiteral("discord_sign_in_unavailable")) : error);
    }
    const QString sessionId = textField(body, QStringLiteral("sessionId"));
    const QUrl authUrl(textField(body, QStringLiteral("authUrl")), QUrl::StrictMode);
    // Only a web page goes to the system's URL handler, whatever the answer holds.
    const bool webPage = authUrl.isValid() && (authUrl.scheme() == u"https" || authUrl.scheme() == u"http");
    if (sessionId.isEmpty() || !webPage)
        throw AuthException(QStringLiteral("discord-bad-session"), text(QStringLiteral("discord_sign_in_failed")));
    if (!deps.browser || !deps.browser->open(authUrl))
        throw AuthException(
            QStringLiteral("discord-browser-failed"), text(QStringLiteral("could_not_open_browser_discord")));

    const QString token = co_await pollForToken(sessionId, deadline);
    // Uses the local copy of the dependencies, as the service may be gone after polling. The
    // flow's deadline does not apply to this last call.
    co_return co_await deps.account->signInWithCustomToken(token);
}

QCoro::Task<QString> DiscordSignInService::pollForToken(QString sessionId, qint64 deadline)
{
    const Deps deps = m_deps;
    const Options options = m_options;
    // Both texts are fetched before the first wait because text() reads members; the loop itself
    // works on locals only.
    const QString deniedText = text(QStringLiteral("discord_sign_in_cancelled"));
    const QString timeoutText = text(QStringLiteral("discord_sign_in_timeout"));

    while (deps.clock->nowMs() < deadline) {
        // The wait comes first, so with the default interval the first status request leaves about
        // 2 s after the browser opens. The sleep is not shortened to the time left, hence the
        // second look at the clock.
        co_await QCoro::sleepFor(options.pollInterval);
        if (deps.clock->nowMs() >= deadline)
            break;

        HttpRequest poll;
        poll.url = deps.env->apiFunction(QStringLiteral("discordAuthStatus"));
        QUrlQuery query;
        // Encoded beforehand because addQueryItem() leaves a '+' as it is, and many servers read
        // that as a space.
        query.addQueryItem(QStringLiteral("session"), QString::fromLatin1(QUrl::toPercentEncoding(sessionId)));
        poll.url.setQuery(query);
        const HttpResponse answer = co_await sendBeforeDeadline(deps.http, deps.clock, deadline, poll, timeoutText);
        const QJsonObject body = objectBody(answer.body);
        const QString status = body.value(QStringLiteral("status")).toVariant().toString();
        // An expired session leaves by the same exit as a passed deadline, so the caller sees the
        // timeout code for both.
        if (answer.status == 410 || status == u"expired")
            break;
        // An approval without a token, or a status not named here, falls through to another round
        // until the deadline.
        if (status == u"approved") {
            const QString token = textField(body, QStringLiteral("token"));
            if (!token.isEmpty()) {
                qCDebug(lcSignIn) << "Discord sign-in approved";
                co_return token;
            }
        } else if (status == u"error") {
            const QString error = textField(body, QStringLiteral("error"));
            throw AuthException(QStringLiteral("discord-oauth-denied"), error.isEmpty() ? deniedText : error);
        }
    }
    throw AuthException(QStringLiteral("discord-oauth-timeout"), timeoutText);
}

} // namespace velstrom
