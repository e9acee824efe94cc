#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <QCoroTask>

#include <chrono>

namespace velstrom {

class AgentIdentityStore;
class BackendFunctions;
class CloudAccount;

// Device credentials and access requests through the backend functions.
// Nothing here throws: failures read as empty lists, false or nothing.
class AgentCredentialsService {
public:
    static constexpr std::chrono::milliseconds listTimeout {12000};
    static constexpr std::chrono::milliseconds resolveTimeout {15000};
    static constexpr std::chrono::milliseconds touchTimeout {8000};
    static constexpr std::chrono::milliseconds removeTimeout {8000};

    AgentCredentialsService(BackendFunctions *functions, const CloudAccount *account, AgentIdentityStore *identity);

    QCoro::Task<QList<QJsonObject>> listAccessRequests();
    QCoro::Task<bool> resolveAccessRequest(bool approve, QString requestId);
    QCoro::Task<> touchSeen();
    QCoro::Task<> removeForAgent(QString agentId);

private:
    BackendFunctions *m_functions;
    const CloudAccount *m_account;
    AgentIdentityStore *m_identity;
};

} // namespace velstrom
