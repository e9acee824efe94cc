#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace velstrom::devcloud {

// RFC 6238 time-based one-time codes: SHA-1, 30 s steps, 6 digits.
namespace totp {

std::optional<QByteArray> decodeBase32(const QString &secret);
QString code(const QByteArray &key, qint64 unixSeconds);
// Accepts the current step and one step either side for clock drift.
bool verify(const QByteArray &key, const QString &candidate, qint64 unixSeconds);

} // namespace totp
} // namespace velstrom::devcloud
