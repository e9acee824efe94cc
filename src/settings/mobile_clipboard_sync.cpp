/*
 * Reads and writes the clipboard switch in the preferences under an agent id, asking the identity
 * store for the active agent where needed.
 */
#include "settings/mobile_clipboard_sync.h"

#include "account/agent_identity_store.h"
#include "account/mobile_prefs.h"

namespace velstrom {

MobileClipboardSync::MobileClipboardSync(MobilePrefs *prefs, AgentIdentityStore *identity)
    : m_prefs(prefs)
    , m_identity(identity)
{
}

QCoro::Task<bool> MobileClipboardSync::isEnabled()
{
    const std::optional<QString> active = co_await m_identity->activeAgentId();
    co_return m_prefs->linkedClipboardEnabled(active.value_or(QString()));
}

QCoro::Task<> MobileClipboardSync::setEnabled(bool on, QString agentId)
{
    // An explicit id skips the lookup; with no active agent either, the empty id is passed on.
    if (agentId.isEmpty())
        agentId = (co_await m_identity->activeAgentId()).value_or(QString());
    m_prefs->setLinkedClipboard(agentId, on);
}

} // namespace velstrom
