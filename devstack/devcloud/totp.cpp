/*
 * Turns a base32 shared secret into key bytes and derives the six-digit code for a given moment;
 * verify() recomputes that code for neighbouring time steps and compares it with the text typed
 * in.
 */
#include "totp.h"

#include <QMessageAuthenticationCode>

namespace velstrom::devcloud::totp {

std::optional<QByteArray> decodeBase32(const QString &secret)
{
    static const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ234567");
    QByteArray out;
    quint32 buffer = 0;
    int bits = 0;
    for (const QChar c : secret) {
        if (c == u'=' || c == u' ' || c == u'-')
            continue;
        const qsizetype value = alphabet.indexOf(c.toUpper());
        if (value < 0)
            return std::nullopt;
        // Each character adds five bits at the bottom, and once eight are held the oldest eight
        // leave as a byte. "MY" is 12 then 24, bits 01100 11000, so 0x66 goes out and the last two
        // bits are dropped.
        buffer = (buffer << 5) | static_cast<quint32>(value);
        bits += 5;
        if (bits >= 8) {
            bits -= 8;
            out.append(static_cast<char>((buffer >> bits) & 0xff));
        }
    }
    if (out.isEmpty())
        return std::nullopt;
    return out;
}

QString code(const QByteArray &key, qint64 unixSeconds)
{
    const quint64 counter = static_cast<quint64>(unixSeconds / 30);
    QByteArray message(8, '\0');
    for (int i = 7, shift = 0; i >= 0; --i, shift += 8)
        message[i] = static_cast<char>((counter >> shift) & 0xff);
    const QByteArray digest = QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha1);
    // The low four bits give an offset of 0 to 15, so the four bytes read end at index 18 at most,
    // inside the 20-byte SHA-1 digest.
    const int offset = digest.at(digest.size() - 1) & 0x0f;
    const quint32 binary = (static_cast<quint32>(digest.at(offset) & 0x7f) << 24)
        | (static_cast<quint32>(static_cast<unsigned char>(digest.at(offset + 1))) << 16)
        | (static_cast<quint32>(static_cast<unsigned char>(digest.at(offset + 2))) << 8)
        | static_cast<quint32>(static_cast<unsigned char>(digest.at(offset + 3)));
    // Padding keeps leading zeros: 1234 becomes "001234", which the six-character test in verify()
    // relies on.
    return QStringLiteral("%1").arg(binary % 1000000, 6, 10, QLatin1Char('0'));
}

bool verify(const QByteArray &key, const QString &candidate, qint64 unixSeconds)
{
    if (candidate.size() != 6)
        return false;
    for (int step = -1; step <= 1; ++step) {
        if (code(key, unixSeconds + step * 30) == candidate)
            return true;
    }
    return false;
}

} // namespace velstrom::devcloud::totp
