/*
 * Makes and checks compact JSON Web Tokens signed with HMAC-SHA256. sign() encodes the header and
 * the claims and appends the MAC of that text; verify() recomputes the MAC with the same key and
 * returns the claims only after it matches. The Base64url alphabet has no dot, so splitting at
 * dots gives back the three parts.
 */
#include "jwt.h"

#include <QJsonDocument>
#include <QMessageAuthenticationCode>

namespace velstrom::devcloud::jwt {

QByteArray base64Url(const QByteArray &bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

std::optional<QByteArray> fromBase64Url(const QByteArray &text)
{
    // Without the abort option Qt skips characters outside the alphabet, and differing texts would
    // decode to the same bytes.
    const auto result
        = QByteArray::fromBase64Encoding(text, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return result.decoded;
}

namespace {
QByteArray mac(const QByteArray &input, const QByteArray &key)
{
    return QMessageAuthenticationCode::hash(input, key, QCryptographicHash::Sha256);
}

// Gathers the differences of the whole array instead of stopping at the first, so the time taken
// does not tell how many leading bytes matched.
bool constantTimeEqual(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return diff == 0;
}
} // namespace

QByteArray sign(const QJsonObject &claims, const QByteArray &key)
{
    const QJsonObject header {{QStringLiteral("alg"), QStringLiteral("HS256")},
        {QStringLiteral("typ"), QStringLiteral("JWT")}, {QStringLiteral("kid"), QStringLiteral("devcloud")}};
    const QByteArray input = base64Url(QJsonDocument(header).toJson(QJsonDocument::Compact)) + '.'
        + base64Url(QJsonDocument(claims).toJson(QJsonDocument::Compact));
    return input + '.' + base64Url(mac(input, key));
}

std::optional<QJsonObject> verify(const QByteArray &token, const QByteArray &key)
{
    const QList<QByteArray> parts = token.split('.');
    if (parts.size() != 3)
        return std::nullopt;
    const auto header = fromBase64Url(parts.at(0));
    const auto payload = fromBase64Url(parts.at(1));
    const auto signature = fromBase64Url(parts.at(2));
    if (!header || !payload || !signature)
        return std::nullopt;
    const QJsonDocument headerDoc = QJsonDocument::fromJson(*header);
    // Only our own algorithm: "none" or anything else is a forgery.
    if (!headerDoc.isObject() || headerDoc.object().value(QStringLiteral("alg")).toString() != QStringLiteral("HS256"))
        return std::nullopt;
    // The MAC is taken over the encoded parts as received; writing the parsed JSON out again could
    // give other bytes.
    if (!constantTimeEqual(*signature, mac(parts.at(0) + '.' + parts.at(1), key)))
        return std::nullopt;
    const QJsonDocument payloadDoc = QJsonDocument::fromJson(*payload);
    if (!payloadDoc.isObject())
        return std::nullopt;
    return payloadDoc.object();
}

} // namespace velstrom::devcloud::jwt
