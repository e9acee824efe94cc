/*
 * Decides which addresses may serve as agent endpoints and builds the URLs derived from them. A
 * stored connection URL passes usablePcConnectionUrl() both when it is loaded and when
 * effectiveRelayUrl() uses it; if it is rejected, the relay origin takes its place. The host
 * checks work on the text of the host alone and do no name lookup.
 */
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

// m_relayUrl copies m_relayOrigin, which works because the class declares m_relayOrigin first;
// members are initialised in declaration order.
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
    // A missing or blank preference leaves the current URL alone, while one that fails the check
    // replaces it with an empty string.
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
    // Trimming first avoids a double slash: a path of "/app/" and the name "ping" give
    // "/app/api/ping".
    url.setPath(trimTrailingSlashes(url.path()) + QStringLiteral("/api/") + name);
    return url;
}

QStringList VelstromEnv::agentBaseUrls() const
{
    // The order matters: the local agent comes before the relay.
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
    // Local hosts pass with whatever scheme they have; other hosts must match the relay's scheme
    // and host.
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
    // Only a dotted-quad IPv4 literal counts: "10.example.com" and
    // "192.168.1.1.evil.example" are names anyone can point anywhere, and a
    // leading zero ("010.0.0.1") reads as octal to some resolvers.
    const QStringList parts = host.split(u'.');
    if (parts.size() != 4)
        return false;
    int octets[4] = {};
    for (int i = 0; i < 4; ++i) {
        const QString &part = parts.at(i);
        // The length limit also keeps toInt() below 1000, so the conversion cannot overflow.
        if (part.isEmpty() || part.size() > 3 || (part.size() > 1 && part.startsWith(u'0')))
            return false;
        for (const QChar c : part) {
            if (c < u'0' || c > u'9')
                return false;
        }
        octets[i] = part.toInt();
        if (octets[i] > 255)
            return false;
    }
    if (octets[0] == 10)
        return true;
    if (octets[0] == 192 && octets[1] == 168)
        return true;
    return octets[0] == 172 && octets[1] >= 16 && octets[1] <= 31;
}

bool VelstromEnv::isLoopback(const QString &host)
{
    return host == u"localhost" || host == u"127.0.0.1" || host == u"::1";
}

void VelstromEnv::assertSecureAgentBase(const QString &base)
{
    const QUrl url(base);
    const QString host = hostOf(url);
    // https is accepted for every host; other schemes need a loopback or private address.
    if (url.scheme() == u"https" || isLoopback(host) || isPrivateHost(host))
        return;
    throw StateError(QStringLiteral("Insecure agent URL blocked: ") + base);
}

} // namespace velstrom
