#pragma once

#include "transfer/file_transfer_result.h"
#include "transfer/received_items.h"

#include <QList>

#include <QCoroTask>

#include <chrono>

namespace velstrom {

class AgentApi;
class VelstromEnv;
class DeviceConfig;
class FileTransferRoute;
class HttpClient;
class TransferProgress;

// The agent's transfer operations for this PC: handing a file to the paired
// phone. Never throws.
class DesktopAgentService {
public:
    struct Deps {
        HttpClient *http = nullptr;
        AgentApi *api = nullptr;
        const DeviceConfig *deviceConfig = nullptr;
        FileTransferRoute *routes = nullptr;
        const VelstromEnv *env = nullptr;
    };
    struct Options {
        std::chrono::milliseconds uploadTimeout {120000};
        std::chrono::milliseconds historyTimeout {8000};
        QString historyFile = defaultHistoryFile(); // the agent's own file; empty: none
    };

    DesktopAgentService(Deps deps, Options options);
    explicit DesktopAgentService(Deps deps);

    // USERPROFILE + "\Velstrom\transfer_history.json", else HOME +
    // "/Velstrom/transfer_history.json"; empty when neither is set.
    static QString defaultHistoryFile();

    // The agent's history, or its local file when the agent gives none.
    QCoro::Task<QList<TransferHistoryEntry>> fetchTransferHistory();
    static QList<TransferHistoryEntry> entriesOf(const QByteArray &json);

    // True when one route of the own PC accepted the file.
    QCoro::Task<bool> sendFileToMobile(PickedUpload file, QString recipientName, TransferProgress *progress = nullptr);

private:
    QString senderName() const;

    Deps m_deps;
    Options m_options;
};

} // namespace velstrom
