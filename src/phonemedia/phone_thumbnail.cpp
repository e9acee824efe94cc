/*
 * Keeps one picture's URL in step with its model, id and kind. A change to one of these three goes
 * through restart(), which drops the old state and either shows the cached file or starts load().
 * A fetched answer is written to the cache first and then published by show(), so a source that is
 * set points to a local file. The generation counter ties a load() to the restart() it belongs to,
 * and answers from earlier ones are ignored.
 */
#include "phonemedia/phone_thumbnail.h"

#include "agent/agent_api.h"
#include "agent/agent_endpoints.h"
#include "phonemedia/phone_photos_model.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace velstrom {

using namespace std::chrono_literals;

PhoneThumbnail::PhoneThumbnail(QObject *parent)
    : QObject(parent)
{
    m_poll.setInterval(2000);
    connect(&m_poll, &QTimer::timeout, this, [this] { QCoro::connect(load(true), this, [] {}); });
}

void PhoneThumbnail::setPhotos(PhonePhotosModel *photos)
{
    if (m_photos == photos)
        return;
    m_photos = photos;
    Q_EMIT photosChanged();
    restart();
}

void PhoneThumbnail::setPhotoId(const QString &id)
{
    if (m_photoId == id)
        return;
    m_photoId = id;
    Q_EMIT photoIdChanged();
    restart();
}

void PhoneThumbnail::setKind(Kind kind)
{
    if (m_kind == kind)
        return;
    m_kind = kind;
    Q_EMIT kindChanged();
    restart();
}

// The prefix array is indexed by Kind, so its order must follow the enum, and pruneCache() must
// list the same prefixes. Hashing turns an id with any characters into a file name of fixed
// length: six prefix characters plus 32 hex digits.
QString PhoneThumbnail::cachePath(const QString &folder, const QString &id, Kind kind)
{
    static const char *const prefixes[] = {"thumb-", "large-", "saved-"};
    const QByteArray hash = QCryptographicHash::hash(id.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    return QDir(folder).filePath(QString::fromLatin1(prefixes[kind] + hash));
}

int PhoneThumbnail::pruneCache(const QString &folder, int keep)
{
    const QFileInfoList pictures = QDir(folder).entryInfoList(
        {QStringLiteral("thumb-*"), QStringLiteral("large-*"), QStringLiteral("saved-*")}, QDir::Files, QDir::Time);
    int removed = 0;
    // QDir::Time lists the newest first, so with keep 100 and 130 files the entries 100 to 129,
    // the oldest, go.
    for (qsizetype i = keep; i < pictures.size(); ++i)
        removed += QFile::remove(pictures.at(i).filePath()) ? 1 : 0;
    return removed;
}

void PhoneThumbnail::restart()
{
    ++m_generation;
    m_poll.stop();
    // A load() of the previous picture may still be waiting; clearing the flag lets the new one
    // start beside it.
    m_inFlight = false;
    const bool hadPicture = !m_source.isEmpty() || m_broken;
    m_source.clear();
    m_broken = false;
    if (hadPicture)
        Q_EMIT sourceChanged();
    if (!m_photos || m_photoId.isEmpty())
        return;
    const QString folder = m_photos->deps().cacheFolder;
    // The grid's thumbnails and saved copies don't change for an id: the
    // cache answers at once. The viewer always asks for the large one.
    if (m_kind != Viewer && !folder.isEmpty() && QFileInfo::exists(cachePath(folder, m_photoId, m_kind))) {
        show(cachePath(folder, m_photoId, m_kind));
        return;
    }
    if (m_kind != Saved) {
        m_photos->needsThumbnail(m_photoId);
        // The lower bound of 1 ms keeps a wait scale of 0 from giving a zero interval; a scale of
        // 0.5 gives 1000 ms.
        m_poll.setInterval(std::max(1, int(2000 * m_photos->deps().waitScale)));
        m_poll.start();
    }
    QCoro::connect(load(false), this, [] {});
}

QCoro::Task<> PhoneThumbnail::load(bool silent)
{
    // Poll ticks come here too, so a tick during a running fetch, or after the picture is settled,
    // does nothing.
    if (m_inFlight || !m_photos || m_photoId.isEmpty() || !m_source.isEmpty() || m_broken)
        co_return;
    QPointer<PhoneThumbnail> guard(this);
    const quint64 generation = m_generation;
    const QString id = m_photoId;
    const Kind kind = m_kind;
    AgentApi *api = m_photos->deps().api;
    const QString folder = m_photos->deps().cacheFolder;
    const QString escaped = QString::fromLatin1(QUrl::toPercentEncoding(id));
    m_inFlight = true;
    std::optional<HttpResponse> response;
    try {
        // A preview: a saved photo beyond the API answer bound shows the placeholder.
        if (kind == Saved)
            response = co_await api->getFirst(AgentEndpoints::phonePhotosFile + escaped, 20s);
        else
            response = co_await api->getFirst(AgentEndpoints::phonePhotosThumb + escaped, 8s);
    } catch (const std::exception &) {
    }
    // The object may be gone after the wait, so the guard is tested before a member is read. A
    // stale load also leaves m_inFlight alone, since the flag may now belong to a newer one.
    if (!guard || generation != m_generation)
        co_return;
    m_inFlight = false;
    if (response && response->status == 200 && !response->body.isEmpty()) {
        m_poll.stop();
        QDir().mkpath(folder);
        QSaveFile file(cachePath(folder, id, kind));
        if (!folder.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(response->body) == response->body.size()
            && file.commit()) {
            show(file.fileName());
        } else {
            m_broken = true;
            Q_EMIT sourceChanged();
        }
        co_return;
    }
    if (kind == Saved) {
        m_broken = true; // fetched once; a placeholder says it failed
        Q_EMIT sourceChanged();
        co_return;
    }
    // Only the first load repeats the request to the phone; later ticks just look again.
    if (response && response->status == 404 && !silent && m_photos)
        m_photos->needsThumbnail(id);
}

void PhoneThumbnail::show(const QString &path)
{
    m_poll.stop();
    if (m_photos && m_kind == Gallery)
        m_photos->noteThumbnailShown();
    m_source = QUrl::fromLocalFile(path);
    Q_EMIT sourceChanged();
}

} // namespace velstrom
