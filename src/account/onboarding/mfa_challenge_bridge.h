#pragma once

#include "account/signin/mfa_service.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace velstrom {

// The challenge dialog's side of MfaChallengePrompt: asking opens the dialog
// (`open`), and the dialog answers through submit() or cancel().
class MfaChallengeBridge : public QObject, public MfaChallengePrompt {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the onboarding flow")
    Q_PROPERTY(bool open READ isOpen NOTIFY openChanged)
    Q_PROPERTY(bool invalidCode READ invalidCode NOTIFY invalidCodeChanged)
public:
    explicit MfaChallengeBridge(QObject *parent = nullptr);
    ~MfaChallengeBridge() override;

    QCoro::Task<std::optional<QString>> askForCode() override;

    bool isOpen() const { return m_open; }
    bool invalidCode() const { return m_invalidCode; }

    // Closes with the code when it has 6 or more digits; otherwise stays open and flags it.
    Q_INVOKABLE bool submit(const QString &input);
    Q_INVOKABLE void cancel();
    // The field's text after an edit: digits only, so a pasted "123 456" becomes "123456".
    Q_INVOKABLE QString fieldText(const QString &input) const;

Q_SIGNALS:
    void openChanged();
    void invalidCodeChanged();
    void answered(bool accepted, const QString &code);

private:
    void setOpen(bool open);
    void setInvalidCode(bool invalid);

    bool m_open = false;
    bool m_invalidCode = false;
};

} // namespace velstrom
