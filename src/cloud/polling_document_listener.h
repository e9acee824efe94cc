#pragma once

#include "cloud/document_listener.h"

#include <QHash>
#include <QTimer>

#include <QCoroTask>

#include <chrono>
#include <functional>

namespace velstrom {

struct ListenTiming {
    std::chrono::milliseconds interval {1000};
    // After this many reads in a row without a change, reads come
    // `quietSlowdown` times less often until a change shows up again. Most
    // listeners wait for hours on something that rarely happens (a friend
    // request, a file from the phone); a slower read costs them a second or
    // two at most, and an exchange under way keeps the fast rate.
    int quietAfterReads = 20;
    int quietSlowdown = 3;
    // While reads fail transiently the wait doubles from `interval` up to this.
    std::chrono::milliseconds maxBackoff {60000};
};

// A DocumentListener that reads again every `interval` (less often while
// nothing changes) and reports what changed since the last read (by update
// time, or by content when the service gives no update time). Reads never
// overlap. Transient failures (a lost connection, an overloaded or slow
// service, a proxy's page) are retried with a growing wait; any other failure
// stops it.
class PollingDocumentListener final : public DocumentListener {
    Q_OBJECT
public:
    // Must not capture anything the coroutine outlives: the store's own
    // coroutines copy their arguments.
    using Fetch = std::function<QCoro::Task<QList<DocumentSnapshot>>()>;

    PollingDocumentListener(Fetch fetch, ListenTiming timing, QObject *parent = nullptr);

    void start() override;
    void stop() override;
    bool isActive() const override { return m_active; }
    QList<DocumentSnapshot> documents() const override { return m_documents; }

private:
    QCoro::Task<> poll();
    // True when the read changed anything.
    bool apply(const QList<DocumentSnapshot> &latest);
    std::chrono::milliseconds nextWait() const;

    Fetch m_fetch;
    ListenTiming m_timing;
    int m_failures = 0; // transient failures in a row
    int m_unchangedReads = 0; // in a row
    QTimer m_timer;
    bool m_active = false;
    bool m_hasSnapshot = false;
    quint64 m_run = 0;
    QList<DocumentSnapshot> m_documents;
};

} // namespace velstrom
