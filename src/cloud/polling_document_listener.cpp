/*
 * Watches documents by reading them again on a timer and reporting the differences. Each poll()
 * awaits the fetch, lets apply() compare the result with the stored documents and emit the
 * changes, then arms the single-shot timer with nextWait(). A run number, raised by start() and
 * stop(), shows a read that resumes late that it is stale. A transient failure grows the wait
 * instead; any other CloudError ends the run.
 */
#include "cloud/polling_document_listener.h"

#include "cloud/cloud_error.h"

#include <QLoggingCategory>
#include <QPointer>

#include <algorithm>
#include <optional>

namespace velstrom {

Q_LOGGING_CATEGORY(lcListener, "velstrom.cloud.listener", QtWarningMsg)

namespace {

bool changed(const DocumentSnapshot &before, const DocumentSnapshot &after)
{
    if (before.updateTime.isValid() && after.updateTime.isValid())
        return before.updateTime != after.updateTime;
    return before.data != after.data;
}

} // namespace

PollingDocumentListener::PollingDocumentListener(Fetch fetch, ListenTiming timing, QObject *parent)
    : DocumentListener(parent)
    , m_fetch(std::move(fetch))
    , m_timing(timing)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
}

void PollingDocumentListener::start()
{
    if (m_active)
        return;
    m_active = true;
    m_hasSnapshot = false;
    m_failures = 0;
    m_unchangedReads = 0;
    ++m_run;
    // The zero delay leaves the first read to the event loop, so start() returns before anything
    // is fetched or emitted.
    m_timer.start(0);
}

void PollingDocumentListener::stop()
{
    m_active = false;
    ++m_run; // a read still under way is dropped
    m_timer.stop();
}

QCoro::Task<> PollingDocumentListener::poll()
{
    QPointer<PollingDocumentListener> self(this);
    const quint64 run = m_run;
    std::optional<QList<DocumentSnapshot>> latest;
    QString code;
    QString message;
    bool transient = false;
    try {
        latest = co_await m_fetch();
    } catch (const CloudError &error) {
        code = error.code();
        message = error.message();
        transient = error.isTransient();
    }
    // During the await the object may have been destroyed, stopped or restarted; self is tested
    // first because the other tests read members.
    if (!self || !m_active || run != m_run)
        co_return;
    if (!latest) {
        if (transient) {
            // With the default timing the waits are 1000, 2000, 4000 ms and so on up to 32000,
            // then 60000, as 64000 exceeds the cap. Limiting the shift to 20 keeps the product
            // from overflowing in a long outage.
            const std::chrono::milliseconds grown(
                m_timing.interval.count() * (std::chrono::milliseconds::rep(1) << std::min(m_failures, 20)));
            const std::chrono::milliseconds wait = std::min(m_timing.maxBackoff, grown);
            ++m_failures;
            qCDebug(lcListener) << "read failed, retrying in" << wait.count() << "ms:" << code << message;
            m_timer.start(wait);
            co_return;
        }
        // Cleared before the signal so that a slot may call start(), which does nothing while
        // active.
        m_active = false;
        Q_EMIT failed(code, message);
        co_return;
    }
    m_failures = 0;
    const bool anyChange = apply(*latest);
    if (!self || !m_active || run != m_run)
        co_return;
    m_unchangedReads = anyChange ? 0 : m_unchangedReads + 1;
    m_timer.start(nextWait());
}

std::chrono::milliseconds PollingDocumentListener::nextWait() const
{
    // With the defaults the wait goes from 1000 to 3000 ms once 20 reads in a row brought no
    // change.
    if (m_unchangedReads < m_timing.quietAfterReads)
        return m_timing.interval;
    return m_timing.interval * std::max(1, m_timing.quietSlowdown);
}

bool PollingDocumentListener::apply(const QList<DocumentSnapshot> &latest)
{
    QList<DocumentChange> changes;
    QHash<QString, qsizetype> before;
    for (qsizetype i = 0; i < m_documents.size(); ++i)
        before.insert(m_documents.at(i).path, i);

    for (const DocumentSnapshot &document : latest) {
        const auto it = before.constFind(document.path);
        if (it == before.constEnd())
            changes.append({DocumentChange::Type::Added, document});
        else if (changed(m_documents.at(*it), document))
            changes.append({DocumentChange::Type::Modified, document});
    }
    QHash<QString, bool> present;
    for (const DocumentSnapshot &document : latest)
        present.insert(document.path, true);
    for (const DocumentSnapshot &document : std::as_const(m_documents)) {
        if (!present.contains(document.path))
            changes.append({DocumentChange::Type::Removed, document});
    }

    const bool first = !m_hasSnapshot;
    m_hasSnapshot = true;
    // Stored before the signal so that a slot calling documents() sees the new list. After the
    // signal only locals are used, since a slot may delete this object.
    m_documents = latest;
    if (first || !changes.isEmpty())
        Q_EMIT snapshot(changes, first);
    return first || !changes.isEmpty();
}

} // namespace velstrom
