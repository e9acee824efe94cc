/*
 * Turns one optional code record into the texts and flags of the pairing card. It works on its own
 * copy, so callers build a new view after a change. The flags build on one another: copyable needs
 * copyEnabled, which needs a code that has not expired.
 */
#include "account/devices/pairing_code_view.h"

#include "core/l10n/velstrom_strings.h"

#include <algorithm>

namespace velstrom {

PairingCodeView::PairingCodeView(std::optional<DesktopPairingCode> code)
    : m_code(std::move(code))
{
}

QString PairingCodeView::formatTimer(int seconds)
{
    // 125 seconds give "02:05"; 6000 give 100 minutes, held to "99:00"; a negative count gives
    // "00:00".
    const int minutes = std::clamp(seconds / 60, 0, 99);
    const int rest = std::clamp(seconds % 60, 0, 59);
    return QStringLiteral("%1:%2").arg(minutes, 2, 10, QLatin1Char('0')).arg(rest, 2, 10, QLatin1Char('0'));
}

QString PairingCodeView::displayedCode() const
{
    if (!m_code)
        return noCode;
    const QString &code = m_code->code;
    if (code.size() != 6)
        return code;
    QString spaced;
    for (qsizetype i = 0; i < code.size(); ++i) {
        if (i > 0)
            spaced += QStringLiteral("  ");
        spaced += code.at(i);
    }
    return spaced;
}

bool PairingCodeView::expired() const
{
    return !m_code || m_code->expired();
}

bool PairingCodeView::copyEnabled() const
{
    // expired() is true without a record, so m_code is set here. The middle dot rules out the
    // placeholder.
    return !expired() && !m_code->code.contains(QChar(0x00B7));
}

bool PairingCodeView::copyable() const
{
    return copyEnabled() && m_code->code.size() == 6;
}

QString PairingCodeView::statusText() const
{
    const VelstromStrings strings = VelstromStrings::current();
    if (expired())
        return strings.tr(QStringLiteral("code_expired_refresh"));
    return strings.tr(
        QStringLiteral("expires_in"), StringParams {{QStringLiteral("time"), formatTimer(m_code->expiresIn)}});
}

QString PairingCodeView::pcIdText() const
{
    if (!m_code || !m_code->agentId)
        return {};
    return QStringLiteral("PC ID: ") + m_code->agentId->left(6) + QChar(0x2026);
}

} // namespace velstrom
