#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace velstrom {

// One QR transfer session: its code and, once someone joined, their uid.
struct TransferSession {
    QString code;
    std::optional<QString> joinerUid;

    // Codes are 8 characters over 32 letters and digits that cannot be
    // mistaken for each other (no I, O, 0 or 1).
    static inline const QString alphabet = QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZ23456789");
    static constexpr int codeLength = 8;
    static constexpr int minimumCodeLength = 6;
    static constexpr int maximumCodeLength = 32;

    bool hasJoiner() const { return joinerUid && !joinerUid->isEmpty(); }
    // The link a QR code carries: "<app origin>/transfer?c=<code>".
    QString qrPayload(const QUrl &appOrigin) const;

    // A fresh code from the system's secure random source.
    static QString drawCode();
    // A typed or linked code in its stored form: upper case, without spaces.
    static QString normalise(const QString &code);
    // Letters and digits only, 6 to 32 of them: a code never reaches a
    // document path with a "/" or anything else in it.
    static bool isWellFormed(const QString &normalisedCode);
    // The code of a transfer link: "<origin>/transfer?c=<code>" or
    // "velstrom://transfer/<code>" (also with "?c="). None for anything else,
    // including a link whose code is not a well-formed code.
    static std::optional<QString> codeFromLink(const QUrl &link);

    bool operator==(const TransferSession &) const = default;
};

} // namespace velstrom
