/*
 * Turns a dialog's answer into the result of an awaited call. askForCode opens the dialog and
 * suspends until the answered signal, which submit, cancel or the destructor emits. An empty
 * optional means the user gave no code.
 */
#include "account/onboarding/mfa_challenge_bridge.h"

#include <QCoroSignal>

namespace velstrom {

MfaChallengeBridge::MfaChallengeBridge(QObject *parent)
    : QObject(parent)
{
}

MfaChallengeBridge::~MfaChallengeBridge()
{
    // A challenge still waiting ends as cancelled instead of hanging forever.
    if (m_open)
        Q_EMIT answered(false, QString());
}

QCoro::Task<std::optional<QString>> MfaChallengeBridge::askForCode()
{
    setInvalidCode(false);
    setOpen(true);
    const auto [accepted, code] = co_await qCoro(this, &MfaChallengeBridge::answered);
    if (!accepted)
        co_return std::nullopt;
    const QString digits = code;
    co_return digits;
}

bool MfaChallengeBridge::submit(const QString &input)
{
    if (!m_open)
        return false;
    const std::optional<QString> code = MfaService::normalizeCode(input);
    if (!code) {
        // Nothing is emitted here, so askForCode keeps waiting while the user corrects the input.
        setInvalidCode(true);
        return false;
    }
    setInvalidCode(false);
    // The dialog state is settled before answered is emitted, because that signal wakes
    // askForCode, whose caller may ask again.
    setOpen(false);
    Q_EMIT answered(true, *code);
    return true;
}

void MfaChallengeBridge::cancel()
{
    // Cancelling a closed dialog must not emit a second answer.
    if (!m_open)
        return;
    setInvalidCode(false);
    setOpen(false);
    Q_EMIT answered(false, QString());
}

QString MfaChallengeBridge::fieldText(const QString &input) const
{
    return MfaService::codeFieldText(input);
}

void MfaChallengeBridge::setOpen(bool open)
{
    if (m_open == open)
        return;
    m_open = open;
    Q_EMIT openChanged();
}

void MfaChallengeBridge::setInvalidCode(bool invalid)
{
    if (m_invalidCode == invalid)
        return;
    m_invalidCode = invalid;
    Q_EMIT invalidCodeChanged();
}

} // namespace velstrom
