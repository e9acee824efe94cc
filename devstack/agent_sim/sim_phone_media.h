#pragma once

#include "sim_http_server.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

namespace velstrom::sim {

// The main phone's SMS, call log and gallery as the agent holds them. Like
// the real phone, it acts on queued requests a moment later: a sync brings
// new messages or calls, a reply appears in its thread once "sent", a
// dialled number shows as an outgoing call, requested thumbnails become
// available, and a saved photo lands in a real folder.
class SimPhoneMedia : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString folder; // saved photos go to <folder>/phone_photos
        int phoneDelayMs = 800;
        int galleryCount = 3000;
    };

    explicit SimPhoneMedia(Options options, QObject *parent = nullptr);

    // Nothing when the path is not a phone SMS, calls or photos path.
    std::optional<SimResponse> handle(const SimRequest &request);
    // What the phone was asked to do, for tests ("/_sim/phone/media").
    QJsonObject record() const;

private:
    SimResponse smsOutbox(const SimRequest &request);
    SimResponse callsOutbox(const SimRequest &request);
    SimResponse catalogRequest(const SimRequest &request);
    SimResponse thumbRequest(const SimRequest &request);
    SimResponse saveRequest(const SimRequest &request);
    SimResponse thumb(const QString &id);
    SimResponse savedFile(const QString &id);
    void later(std::function<void()> action);
    void syncSms();
    void syncCalls();
    static QJsonObject galleryItem(int index);
    std::optional<int> galleryIndex(const QString &id, const QString &uri) const;
    QString photosFolder() const;

    Options m_options;
    QJsonArray m_sms;
    QJsonArray m_calls;
    int m_smsSyncs = 0;
    int m_callSyncs = 0;
    int m_catalogLoaded = 0;
    QHash<QString, int> m_thumbEdges; // ids whose thumbnail the phone uploaded, by size
    QHash<QString, QByteArray> m_thumbCache;
    QJsonArray m_saved; // {"id", "name", "file"}
    QJsonArray m_outbox; // SMS replies asked for
    QJsonArray m_dialled;
};

} // namespace velstrom::sim
