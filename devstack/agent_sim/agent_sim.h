#pragma once

#include "machine_figures.h"
#include "orvo_responder.h"
#include "sim_clipboard.h"
#include "sim_file_transfers.h"
#include "sim_http_server.h"
#include "sim_library.h"
#include "sim_macros.h"
#include "sim_phone.h"
#include "sim_phone_media.h"

#include <QDateTime>
#include <QJsonArray>
#include <QObject>
#include <QString>
#include <QUrl>

namespace velstrom::sim {

// The simulated PC agent: routes, credentials and the pairing code.
class AgentSim : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString agentId;
        QString token;
        int pairingLifetimeSeconds = 300;
        // Macro waits last their length times this factor.
        double macroWaitScale = 1.0;
        QHostAddress listenAddress {QHostAddress::LocalHost};
        QString hostname; // empty: this machine's name
        QString filesFolder; // received files and the transfer history
        QUrl cloud; // confirms transfer grants; empty: grants are refused
        // The first figures read are served for the whole run: a quiet PC for idle measurements.
        bool steadyFigures = false;
        // How "/orvo/chat" answers: normally, with a failure status, or not at all.
        devstack::OrvoMode orvoMode;
        // How long the phone takes to act on a queued SMS, call or photo request.
        int phoneDelayMs = 800;
        // How often the simulated phone receives a new notification; 0: never.
        int phoneNotificationIntervalMs = 5000;
        // Made-up games added to the catalog (a large library for benchmarks).
        int extraGames = 0;
    };

    explicit AgentSim(Options options, QObject *parent = nullptr);

    bool listen(quint16 port);
    quint16 port() const { return m_server.port(); }
    QString errorString() const { return m_server.errorString(); }
    QString agentId() const { return m_options.agentId; }
    QString token() const { return m_options.token; }
    QString hostname() const;
    QHostAddress listenAddress() const { return m_options.listenAddress; }

    SimResponse handle(const SimRequest &request);

private:
    bool authorised(const SimRequest &request) const;
    SimResponse route(const SimRequest &request);
    SimResponse pairingCode(bool refresh);
    SimResponse notify(const SimRequest &request);
    SimResponse customAdd(const SimRequest &request);
    SimResponse launched(const std::optional<QJsonObject> &session);
    SimResponse orvoChat(const SimRequest &request);
    SimResponse orvoAdmin(const SimRequest &request);
    static SimResponse json(int status, const QJsonValue &value);
    static SimResponse error(int status, const QString &message);

    Options m_options;
    SimHttpServer m_server;
    SimFileTransfers m_files;
    MachineFigures m_figures;
    SimLibrary m_library;
    SimMacros m_macros;
    QString m_pairingCode;
    QDateTime m_pairingExpires;
    QJsonArray m_notifications;
    SimClipboard m_clipboard;
    SimPhone m_phone;
    SimPhoneMedia m_phoneMedia;
    int m_orvoCalls = 0;
};

} // namespace velstrom::sim
