/*
 * Makes, cleans and checks the codes of QR transfer sessions, and converts between a code and its
 * link. qrPayload() writes the link and codeFromLink() reads it back, passing what it finds
 * through normalise() and then isWellFormed(), which expects upper case.
 */
#include "transfer/transfer_session.h"

#include <QRandomGenerator>
#include <QUrlQuery>

namespace velstrom {

QString TransferSession::qrPayload(const QUrl &appOrigin) const
{
    QString origin = appOrigin.toString();
    // Trailing slashes go first, so the fixed part below does not produce "//transfer".
    while (origin.endsWith(u'/'))
        origin.chop(1);
    return origin + QStringLiteral("/transfer?c=") + code;
}

QString TransferSession::drawCode()
{
    QString code;
    code.reserve(codeLength);
    QRandomGenerator *random = QRandomGenerator::system();
    // bounded() excludes its upper limit, so with 32 characters the index runs from 0 to 31.
    for (int i = 0; i < codeLength; ++i)
        code.append(alphabet.at(int(random->bounded(quint32(alphabet.size())))));
    return code;
}

QString TransferSession::normalise(const QString &code)
{
    QString out;
    out.reserve(code.size());
    for (const QChar c : code) {
        if (!c.isSpace())
            out.append(c.toUpper());
    }
    return out;
}

bool TransferSession::isWellFormed(const QString &normalisedCode)
{
    if (normalisedCode.size() < minimumCodeLength || normalisedCode.size() > maximumCodeLength)
        return false;
    for (const QChar c : normalisedCode) {
        const bool letter = c >= u'A' && c <= u'Z';
        const bool digit = c >= u'0' && c <= u'9';
        if (!letter && !digit)
            return false;
    }
    return true;
}

std::optional<QString> TransferSession::codeFromLink(const QUrl &link)
{
    if (!link.isValid())
        return std::nullopt;
    const QString path = link.path();
    QString code;
    if (link.scheme() == QLatin1String("velstrom") && link.host().toLower() == QLatin1String("transfer")) {
        // velstrom://transfer/<code> or velstrom://transfer?c=<code>
        const QUrlQuery query(link);
        // mid(1) drops the slash before the code: "/ABCD2345" gives "ABCD2345".
        code = query.hasQueryItem(QStringLiteral("c")) ? query.queryItemValue(QStringLiteral("c"), QUrl::FullyDecoded)
                                                       : path.mid(1);
        // A link with both a path code and "c" is ambiguous and refused; a lone "/" is allowed.
        if (query.hasQueryItem(QStringLiteral("c")) && path.size() > 1)
            return std::nullopt;
    } else if (path.toLower().contains(u"transfer")) {
        code = QUrlQuery(link).queryItemValue(QStringLiteral("c"), QUrl::FullyDecoded);
    } else {
        return std::nullopt;
    }
    code = normalise(code);
    if (!isWellFormed(code))
        return std::nullopt;
    return code;
}

} // namespace velstrom
