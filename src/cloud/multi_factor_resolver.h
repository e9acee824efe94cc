#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QList>
#include <QString>

namespace velstrom {

// One enrolled second factor offered to finish a sign-in.
struct MultiFactorHint {
    QString uid; // the enrollment id
    QString factorId; // "totp", "phone" or "email"
    QString displayName;
    QDateTime enrollmentTime;
};

// What a sign-in that needs a second factor hands back: the pending
// credential and the factors the account has enrolled. Finish it with
// CloudAccount::resolveTotpSignIn.
struct MultiFactorResolver {
    QString pendingCredential;
    QList<MultiFactorHint> hints;

    static MultiFactorResolver fromResponse(const QString &pendingCredential, const QJsonArray &mfaInfo);
    // The hints whose factor id is `factorId`, in the server's order.
    QList<MultiFactorHint> hintsFor(const QString &factorId) const;
};

} // namespace velstrom
