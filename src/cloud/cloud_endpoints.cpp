/*
 * Builds the addresses of the identity, token, document and storage services from one set of
 * project options. The address methods join a fixed path with their arguments and hand the text to
 * make(), which picks the production or the emulator form. Arguments named as encoded must arrive
 * percent-encoded, because make() joins text and escapes nothing.
 */
#include "cloud/cloud_endpoints.h"

namespace velstrom {

namespace {
const QString identityHost = QStringLiteral("identitytoolkit.googleapis.com");
const QString secureTokenHost = QStringLiteral("securetoken.googleapis.com");
const QString firestoreHost = QStringLiteral("firestore.googleapis.com");
const QString storageHost = QStringLiteral("firebasestorage.googleapis.com");
} // namespace

CloudEndpoints::CloudEndpoints(CloudProjectOptions options)
    : m_options(std::move(options))
{
}

QString CloudEndpoints::encode(const QString &text)
{
    // Percent-encoding yields only ASCII, so the Latin-1 conversion loses nothing; "a/b c" becomes
    // "a%2Fb%20c" and stays one segment.
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QUrl CloudEndpoints::make(const QString &host, const QString &encodedPath, const QString &encodedQuery) const
{
    QString text;
    if (m_options.emulatorOrigin.isEmpty()) {
        text = QStringLiteral("https://") + host + encodedPath;
    } else {
        QString origin = m_options.emulatorOrigin.toString(QUrl::FullyEncoded);
        // The join below adds its own slash, so one left on the origin would give an empty path
        // segment.
        while (origin.endsWith(u'/'))
            origin.chop(1);
        text = origin + u'/' + host + encodedPath;
    }
    if (!encodedQuery.isEmpty())
        text += u'?' + encodedQuery;
    return QUrl(text, QUrl::StrictMode);
}

QUrl CloudEndpoints::accounts(const QString &operation) const
{
    return make(
        identityHost, QStringLiteral("/v1/accounts:") + operation, QStringLiteral("key=") + encode(m_options.apiKey));
}

QUrl CloudEndpoints::accountsV2(const QString &operation) const
{
    // The operation goes in unescaped, since encode() would turn the colon of "mfaSignIn:finalize"
    // into "%3A".
    return make(
        identityHost, QStringLiteral("/v2/accounts/") + operation, QStringLiteral("key=") + encode(m_options.apiKey));
}

QUrl CloudEndpoints::secureToken() const
{
    return make(secureTokenHost, QStringLiteral("/v1/token"), QStringLiteral("key=") + encode(m_options.apiKey));
}

QString CloudEndpoints::documentsRoot() const
{
    return QStringLiteral("projects/%1/databases/(default)/documents").arg(m_options.projectId);
}

QUrl CloudEndpoints::firestore(const QString &encodedPath, const QString &encodedQuery) const
{
    return make(firestoreHost, QStringLiteral("/v1/") + encodedPath, encodedQuery);
}

QUrl CloudEndpoints::storageObjects(const QString &encodedRest, const QString &encodedQuery) const
{
    // encodedRest follows "/o" directly, so a caller naming an object must supply the leading
    // slash.
    return make(storageHost,
        QStringLiteral("/v0/b/") + encode(m_options.storageBucket) + QStringLiteral("/o") + encodedRest, encodedQuery);
}

} // namespace velstrom
