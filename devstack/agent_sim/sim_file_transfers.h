#pragma once

#include "sim_http_server.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

namespace velstrom::sim {

// The agent's file endpoints: "/files/receive_peer" (another desktop sends a
// file, with this agent's token or with a one-time grant that the
// development cloud confirms), "/files/send_to_mobile" (the desktop hands a
// file to the phone) and "/files/transfer/history". Bodies stream to disk;
// a file appears under its final name only once it arrived whole and was
// accepted.
class SimFileTransfers : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString agentId;
        QString token;
        QString folder; // received files and transfer_history.json
        QUrl cloud; // the development cloud that confirms grants; empty: grants are refused
    };

    explicit SimFileTransfers(Options options, QObject *parent = nullptr);

    static QStringList uploadPaths();
    std::unique_ptr<SimUploadSink> openUpload(const SimRequest &head, SimResponse *refusal);
    SimResponse history() const;

    // Only the last path component; control characters, ".", "..", empty
    // and names reserved on Windows are replaced.
    static QString safeName(const QString &name);

private:
    friend class FileUploadSink;
    void finishUpload(const SimRequest &head, class SimMultipartReceiver *receiver,
        std::function<void(SimResponse)> respond, std::shared_ptr<void> keepAlive);
    void redeemGrant(const QString &grantId, const QString &uploadToken, std::function<void(bool, QString)> done);
    SimResponse accept(const SimRequest &head, SimMultipartReceiver *receiver, const QString &direction);
    QString uniqueTarget(const QString &folder, const QString &name) const;
    void record(QJsonObject entry);

    Options m_options;
    QNetworkAccessManager m_network;
    QJsonArray m_history; // newest first
};

} // namespace velstrom::sim
