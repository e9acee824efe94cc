#pragma once

#include <QString>

#include <QCoroTask>

namespace velstrom {

class AgentIdentityStore;
class MobilePrefs;

// Whether the phone's and this PC's clipboards are kept in step, per agent.
class MobileClipboardSync {
public:
    MobileClipboardSync(MobilePrefs *prefs, AgentIdentityStore *identity);

    // The setting for the active agent.
    QCoro::Task<bool> isEnabled();
    // Stores it for `agentId`, or the active agent when that is empty.
    QCoro::Task<> setEnabled(bool on, QString agentId = {});

private:
    MobilePrefs *m_prefs;
    AgentIdentityStore *m_identity;
};

} // namespace velstrom
