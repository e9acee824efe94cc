#pragma once

#include "cloud/multi_factor_resolver.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <exception>
#include <optional>

namespace velstrom {

class CloudAccount;
class VelstromStrings;
class VelstromToast;

// Shows the second-factor challenge and answers it; the view (the dialog)
// implements this and stays open until it returns.
class MfaChallengePrompt {
public:
    virtual ~MfaChallengePrompt() = default;
    // The digits the user entered (spaces removed, at least 6), or nothing when cancelled.
    virtual QCoro::Task<std::optional<QString>> askForCode() = 0;
};

// Resolves a TOTP second-factor challenge raised by a sign-in.
class MfaService final : public QObject {
    Q_OBJECT
public:
    MfaService(CloudAccount *account, VelstromToast *toasts, const VelstromStrings *strings, QObject *parent = nullptr);

    // `screen` is the calling screen: once it is gone the challenge stops.
    QCoro::Task<bool> resolveChallenge(
        QPointer<QObject> screen, MfaChallengePrompt *prompt, MultiFactorResolver resolver);
    QString friendlyError(const std::exception_ptr &error) const;

    // The dialog's submit rule: blanks removed, digits only; nothing below 6 digits.
    static std::optional<QString> normalizeCode(const QString &input);
    // What the code field keeps of typed or pasted text: its digits, at most 8.
    static QString codeFieldText(const QString &input);

private:
    CloudAccount *m_account;
    VelstromToast *m_toasts;
    const VelstromStrings *m_strings;
};

} // namespace velstrom
