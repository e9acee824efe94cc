#pragma once

#include "core/l10n/velstrom_strings.h"

#include <QString>
#include <QStringList>

namespace velstrom {

namespace ErrorCodes {
inline const QString relayHtml = QStringLiteral("VL-RELAY-001");
inline const QString relayTimeout = QStringLiteral("VL-RELAY-004");
inline const QString insecureConnection = QStringLiteral("VL-NET-003");
inline const QString authWrongCredentials = QStringLiteral("VL-AUTH-003");
inline const QString authNoInternet = QStringLiteral("VL-AUTH-005");
inline const QString functionsUnavailable = QStringLiteral("VL-FUNC-001");
inline const QString generic = QStringLiteral("VL-GEN-001");
} // namespace ErrorCodes

// One row of the support-code table: code, localized title and what to do.
struct VelstromErrorCode {
    QString code;
    QString title;
    QString action;

    // The row for code in the current language; unknown codes give the
    // "VL-GEN-001" row. Titles are looked up on every call so a language
    // switch shows in the next error.
    static VelstromErrorCode lookup(const QString &code);
    static VelstromErrorCode lookup(const QString &code, const VelstromStrings &strings);

    // The relay's action names the app and relay origins of this deployment;
    // set once at start-up.
    static void setDeploymentOrigins(const QString &appOrigin, const QString &relayOrigin);

    // All 26 codes in table order.
    static QStringList allCodes();

    // "Try again. If it keeps happening, contact support with the code below."
    static QString genericAction();
};

} // namespace velstrom
