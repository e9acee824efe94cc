#pragma once

#include <QByteArray>
#include <QJsonObject>

#include <optional>

namespace velstrom::devcloud {

// Compact JWS with HS256 (HMAC-SHA256): the development stand-in for the
// RS256 tokens of production, which would need a crypto library.
namespace jwt {

QByteArray base64Url(const QByteArray &bytes);
std::optional<QByteArray> fromBase64Url(const QByteArray &text);

QByteArray sign(const QJsonObject &claims, const QByteArray &key);
// The claims when the token is well formed, uses HS256 and its signature
// matches; expiry and audience are the caller's to check.
std::optional<QJsonObject> verify(const QByteArray &token, const QByteArray &key);

} // namespace jwt
} // namespace velstrom::devcloud
