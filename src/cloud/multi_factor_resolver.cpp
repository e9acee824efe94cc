/*
 * Turns the entries of a second-factor response into typed hints and filters them by factor.
 * Missing fields become empty strings or an invalid time, so no input makes the conversion fail.
 */
#include "cloud/multi_factor_resolver.h"

#include <QJsonObject>

namespace velstrom {

MultiFactorResolver MultiFactorResolver::fromResponse(const QString &pendingCredential, const QJsonArray &mfaInfo)
{
    MultiFactorResolver resolver;
    resolver.pendingCredential = pendingCredential;
    for (const QJsonValue &value : mfaInfo) {
        const QJsonObject info = value.toObject();
        MultiFactorHint hint;
        hint.uid = info.value(QStringLiteral("mfaEnrollmentId")).toString();
        hint.displayName = info.value(QStringLiteral("displayName")).toString();
        hint.enrollmentTime
            = QDateTime::fromString(info.value(QStringLiteral("enrolledAt")).toString(), Qt::ISODateWithMs);
        // The kind follows from which info key is present; an entry with "phoneInfo" alone becomes
        // "phone". With none of the three, factorId stays empty and the hint is kept.
        if (info.contains(QStringLiteral("totpInfo")))
            hint.factorId = QStringLiteral("totp");
        else if (info.contains(QStringLiteral("phoneInfo")))
            hint.factorId = QStringLiteral("phone");
        else if (info.contains(QStringLiteral("emailInfo")))
            hint.factorId = QStringLiteral("email");
        // This also drops array elements that are not objects, since toObject() turns them into
        // empty ones.
        if (!hint.uid.isEmpty())
            resolver.hints.append(hint);
    }
    return resolver;
}

QList<MultiFactorHint> MultiFactorResolver::hintsFor(const QString &factorId) const
{
    QList<MultiFactorHint> matching;
    for (const MultiFactorHint &hint : hints) {
        if (hint.factorId == factorId)
            matching.append(hint);
    }
    return matching;
}

} // namespace velstrom
