/*
 * Compares two distinguished names part by part: the subject passes when it holds each key and
 * value pair of the publisher, in whatever order and with extra parts allowed.
 */
#include "updates/installer_signature.h"

#include <QList>
#include <QPair>

namespace velstrom {

namespace {

// Both written forms end up alike: "/CN=a/O=b" and "cn=a, O=b" each give (CN, a), (O, b). Keys are
// upper-cased, values keep their case and must match exactly.
QList<QPair<QString, QString>> partsOf(const QString &name)
{
    QString text = name.trimmed();
    QStringList pieces;
    if (text.startsWith(QLatin1Char('/')))
        pieces = text.mid(1).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    else
        pieces = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    QList<QPair<QString, QString>> parts;
    for (const QString &piece : pieces) {
        const qsizetype equals = piece.indexOf(QLatin1Char('='));
        if (equals <= 0)
            parts.append({QStringLiteral("CN"), piece.trimmed()});
        else
            parts.append({piece.left(equals).trimmed().toUpper(), piece.mid(equals + 1).trimmed()});
    }
    return parts;
}

} // namespace

bool subjectMatchesPublisher(const QString &subject, const QString &publisher)
{
    const auto wanted = partsOf(publisher);
    if (wanted.isEmpty())
        return false; // no publisher configured: nothing is trusted
    const auto have = partsOf(subject);
    for (const auto &part : wanted) {
        if (!have.contains(part))
            return false;
    }
    return true;
}

} // namespace velstrom
