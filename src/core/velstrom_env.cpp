#include "core/velstrom_env.h"

#include "core/preferences.h"

#include <QRegularExpression>

namespace velstrom {

namespace {

QString trimTrailingSlashes(QString text)
{
    static const QRegularExpression trailing(QStringLiteral("/+$"));
    return text.remove(trailing);
}

// The host as written between the scheme and the port, brackets removed, so
// that "[::1]" compares equal to "::1".
QString hostOf(const QUrl &url)
{
    return url.host(QUrl::FullyEncoded);
}

} // namespace

VelstromEnv::VelstromEnv(QUrl appOrigin, QUrl relayOrigin, QString localAgentBase)
    : m_appOrigin(std::move(appOrigin))
    , m_relayOrigin(trimTrailingSlashes(relayOrigin.toString()))
    , m_localAgentBase(trimTrailingSlashes(std::move(localAgentBase)))
    , m_relayUrl(m_relayOrigin)
{
}

void VelstromEnv::loadFromPrefs(const Preferences &prefs)
{
    const auto stored = prefs.string(pcConnectionUrlKey);
    if (stored && !stored->trimmed().isEmpty())
        m_pcConnectionUrl = usablePcConnectionUrl(*stored);
    m_relayUrl = m_relayOrigin;
}

QString VelstromEnv::effectiveRelayUrl() const
{
    const QString usable = usablePcConnectionUrl(m_pcConnectionUrl);
    if (!usable.isEmpty())
        return trimTrailingSlashes(usable);
    return m_relayUrl;
}

QUrl VelstromEnv::apiFunction(const QString &name) const
{
    QUrl url = m_appOrigin;
    url.setPath(trimTrailingSlashes(url.path()) + QStringLiteral("/api/") + name);
    return url;
}

QStringList VelstromEnv::agentBaseUrls() const
{
    return {m_localAgentBase, effectiveRelayUrl()};
}

QString VelstromEnv::usablePcConnectionUrl(const QString &url) const
{
    const QString cleaned = trimTrailingSlashes(url.trimmed());
    if (cleaned.isEmpty())
        return {};
    const QUrl parsed(cleaned, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty())
        return {};
    const QString host = hostOf(parsed);
    if (isLoopback(host) || isPrivateHost(host))
        return cleaned;
    if (isProductionRelay(cleaned))
        return cleaned;
    return {};
}

bool VelstromEnv::isProductionRelay(const QString &url) const
{
    const QUrl relay(m_relayOrigin, QUrl::StrictMode);
    const QUrl candidate(url, QUrl::StrictMode);
    if (!relay.isValid() || !candidate.isValid())
        return false;
    return relay.scheme() == candidate.scheme() && relay.host() == candidate.host();
}

bool VelstromEnv::isPrivateHost(const QString &host)
{
    if (host.startsWith(QLatin1String("192.168.")) || host.startsWith(QLatin1String("10.")))
        return true;
    if (host.startsWith(QLatin1String("172."))) {
        const QStringList parts = host.split(u'.');
        bool ok = false;
        const int second = parts.size() > 1 ? parts.at(1).toInt(&ok) : 0;
        return ok && second >= 16 && second <= 31;
    }
    return false;
}

bool VelstromEnv::isLoopback(const QString &host)
{
    return host == u"localhost" || host == u"127.0.0.1" || host == u"::1";
}

void VelstromEnv::assertSecureAgentBase(const QString &base)
{
    const QUrl url(base);
    const QString host = hostOf(url);
    if (url.scheme() == u"https" || isLoopback(host) || isPrivateHost(host))
        return;
    throw StateError(QStringLiteral("Insecure agent URL blocked: ") + base);
}

} // namespace velstrom
