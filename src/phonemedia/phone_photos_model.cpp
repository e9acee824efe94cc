/*
 * Keeps the phone's photo catalogue and the list of saved photos, and asks the agent for more
 * pages, thumbnails and saves. The agent answers such requests later, so refreshGallery, loadMore
 * and savePhoto post first and then poll with pause and a load. Loaded records end in setItems or
 * setSaved, which rebuild the row models from the lists kept here. Thumbnail requests share a set
 * of ids already asked for, and busy flags keep a second run of the same action from starting.
 */
#include "phonemedia/phone_photos_model.h"

#include "agent/agent_api.h"
#include "agent/agent_endpoints.h"
#include "phonemedia/phone_record.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

namespace velstrom {

using namespace std::chrono_literals;

namespace {

// The same keys serve for reading the agent's records and for building the requests.
const QString kId = QStringLiteral("id");
const QString kUri = QStringLiteral("uri");
const QString kName = QStringLiteral("name");

} // namespace

PhonePhotosModel::PhonePhotosModel(PhonePanelDeps deps, QObject *parent)
    : PhonePanelModel(std::move(deps), parent)
    , m_gallery({"photoId", "uri", "name", "position"})
    , m_saved({"photoId"})
{
}

void PhonePhotosModel::setPhotoTab(int tab)
{
    // Tab 0 is the gallery and 1 the saved photos; other values leave the current tab in place.
    if (tab != 0 && tab != 1)
        return;
    if (tab != m_photoTab) {
        m_photoTab = tab;
        Q_EMIT stateChanged();
    }
    // Outside the change test, so choosing the saved tab again reloads it.
    if (tab == 1)
        detach(loadSaved());
}

QString PhonePhotosModel::countText() const
{
    if (m_photoTab == 1)
        return QString::number(m_savedItems.size());
    // A total of 0 means it is unknown, and then only the number of loaded items is shown.
    if (m_total > 0)
        return text(QStringLiteral("phone_photos_count_of"),
            {{QStringLiteral("count"), QString::number(m_items.size())},
                {QStringLiteral("total"), QString::number(m_total)}});
    return QString::number(m_items.size());
}

QCoro::Task<> PhonePhotosModel::refreshGallery()
{
    // A refresh already polling makes further presses do nothing.
    if (m_catalogRequesting)
        co_return;
    QPointer<PhonePhotosModel> guard(this);
    m_catalogRequesting = true;
    Q_EMIT stateChanged();
    try {
        const QJsonValue body = QJsonObject {{QStringLiteral("offset"), 0}, {QStringLiteral("limit"), pageSize}};
        co_await m_deps.api->postFirst(AgentEndpoints::phonePhotosCatalogRequest, body);
        if (!guard)
            co_return;
        info(QStringLiteral("phone_gallery_loading"));
        for (int i = 0; i < 10; ++i) {
            if (!co_await pause(1s))
                break;
            // Only the first poll shows the loading state and clears the old error; repeating that
            // each second would make the page flicker.
            co_await loadCatalog(i > 0);
            if (!guard)
                co_return;
            // Items from an earlier load count too, so a filled gallery is polled just once.
            if (!m_items.isEmpty())
                break;
        }
        if (shown())
            co_await loadSaved();
    } catch (const std::exception &) {
        if (!guard)
            co_return;
        failure(QStringLiteral("phone_agent_unreachable"));
    }
    if (!guard)
        co_return;
    m_catalogRequesting = false;
    Q_EMIT stateChanged();
}

QCoro::Task<> PhonePhotosModel::loadCatalog(bool silent)
{
    QPointer<PhonePhotosModel> guard(this);
    if (!silent) {
        m_catalogLoading = true;
        m_catalogError.clear();
        Q_EMIT stateChanged();
    }
    QString error;
    bool loaded = false;
    try {
        const HttpResponse response = co_await m_deps.api->getFirst(AgentEndpoints::phonePhotosCatalog, 8s);
        // The answer may arrive after the panel was destroyed or left, so this comes before any
        // member is changed.
        if (!guard || !shown())
            co_return;
        if (response.status == 200) {
            const QJsonObject answer = QJsonDocument::fromJson(response.body).object();
            // The answer replaces the whole list instead of being appended. loadMore depends on
            // this: it expects the catalogue to grow beyond its earlier size.
            setItems(PhoneRecord::recordsOf(answer.value(QStringLiteral("items"))), totalOf(answer));
            loaded = true;
        } else {
            error = text(QStringLiteral("phone_gallery_load_failed"),
                {{QStringLiteral("status"), QString::number(response.status)}});
        }
    } catch (const std::exception &) {
        error = text(QStringLiteral("phone_agent_offline"));
    }
    if (!guard || !shown())
        co_return;
    // A failed load sets only the error; the items already shown stay.
    if (!loaded)
        m_catalogError = error;
    m_catalogLoading = false;
    Q_EMIT stateChanged();
    // Asked for after the state signal, so the tiles need not wait for this request. Callers that
    // await loadCatalog do wait for it.
    if (loaded)
        co_await requestThumbnails(m_items.mid(0, firstThumbnails), gridEdge);
}

QCoro::Task<> PhonePhotosModel::loadMore()
{
    // With an unknown total the end cannot be recognised, so another page is still requested.
    if (m_loadingMore || (m_total > 0 && m_items.size() >= m_total))
        co_return;
    QPointer<PhonePhotosModel> guard(this);
    m_loadingMore = true;
    Q_EMIT stateChanged();
    // Serves as the next page's offset and as the mark for progress. With 60 items the request
    // starts at offset 60, and polling stops once the list holds at least 61.
    const qsizetype before = m_items.size();
    try {
        const QJsonValue body
            = QJsonObject {{QStringLiteral("offset"), qint64(before)}, {QStringLiteral("limit"), pageSize}};
        co_await m_deps.api->postFirst(AgentEndpoints::phonePhotosCatalogRequest, body);
        for (int i = 0; i < 8; ++i) {
            if (!co_await pause(1s))
                break;
            co_await loadCatalog(true);
            if (!guard)
                co_return;
            if (m_items.size() > before)
                break;
        }
    } catch (const std::exception &) {
        // Reached when the page request itself fails; loadCatalog catches errors from its own
        // request.
        if (!guard)
            co_return;
        failure(QStringLiteral("phone_load_more_failed"));
    }
    if (!guard)
        co_return;
    m_loadingMore = false;
    Q_EMIT stateChanged();
}

QCoro::Task<> PhonePhotosModel::loadSaved()
{
    QPointer<PhonePhotosModel> guard(this);
    try {
        const HttpResponse response = co_await m_deps.api->getFirst(AgentEndpoints::phonePhotos, 8s);
        // An answer other than 200 is dropped without a message, leaving the saved list unchanged.
        if (!guard || !shown() || response.status != 200)
            co_return;
        const QJsonObject answer = QJsonDocument::fromJson(response.body).object();
        setSaved(PhoneRecord::recordsOf(answer.value(QStringLiteral("items"))),
            PhoneRecord::text(answer, QStringLiteral("folder")));
    } catch (const std::exception &) {
        // The saved tab keeps what it showed.
    }
}

QCoro::Task<> PhonePhotosModel::requestThumbnails(QList<QJsonObject> items, int maxEdge)
{
    QJsonArray wanted;
    for (const QJsonObject &item : items) {
        const QString id = PhoneRecord::text(item, kId);
        const QString uri = PhoneRecord::text(item, kUri);
        // Records lacking an id or uri cannot be requested. Ids already in the set are skipped, so
        // tiles being rebuilt do not ask for the same picture again.
        if (id.isEmpty() || uri.isEmpty() || m_requested.contains(id))
            continue;
        // Marked before the request is sent, so an overlapping call already sees the id as taken.
        m_requested.insert(id);
        wanted.append(QJsonObject {{kId, id}, {kUri, uri}, {QStringLiteral("max_edge"), maxEdge}});
    }
    if (wanted.isEmpty())
        co_return;
    try {
        const QJsonValue body = QJsonObject {{QStringLiteral("items"), wanted}};
        co_await m_deps.api->postFirst(AgentEndpoints::phonePhotosThumbRequest, body, 10s);
    } catch (const std::exception &) {
        // The tile keeps polling; a missing thumbnail shows its placeholder.
    }
}

QCoro::Task<> PhonePhotosModel::openViewer(QJsonObject item)
{
    const QString id = PhoneRecord::text(item, kId);
    const QString uri = PhoneRecord::text(item, kUri);
    if (id.isEmpty() || uri.isEmpty())
        co_return;
    QPointer<PhonePhotosModel> guard(this);
    const QList<QJsonObject> large {item};
    // QCoro tasks start running when called, so this request is under way before the direct one is
    // built. It sends nothing if the grid has already asked for this id, which is why the direct
    // request bypasses the set.
    QCoro::Task<> viaRule = requestThumbnails(large, viewerEdge);
    // And directly, so a larger picture replaces the grid's one.
    try {
        const QJsonArray one {QJsonObject {{kId, id}, {kUri, uri}, {QStringLiteral("max_edge"), viewerEdge}}};
        const QJsonValue body = QJsonObject {{QStringLiteral("items"), one}};
        co_await m_deps.api->postFirst(AgentEndpoints::phonePhotosThumbRequest, body, 15s);
    } catch (const std::exception &) {
    }
    // The first task is awaited last so that neither request delays the other's start.
    if (guard)
        co_await std::move(viaRule);
}

QCoro::Task<> PhonePhotosModel::savePhoto(QJsonObject item)
{
    const QString id = PhoneRecord::text(item, kId);
    const QString uri = PhoneRecord::text(item, kUri);
    // One save at a time for the whole panel, whichever photo it is for.
    if (id.isEmpty() || uri.isEmpty() || m_savingPhoto)
        co_return;
    QPointer<PhonePhotosModel> guard(this);
    m_savingPhoto = true;
    Q_EMIT stateChanged();
    try {
        QString name = PhoneRecord::text(item, kName);
        // The request carries a file name even when the record has none; this one is fixed, unlike
        // the translated default that item returns for display.
        if (name.isEmpty())
            name = QStringLiteral("photo.jpg");
        const QJsonArray one {QJsonObject {{kId, id}, {kUri, uri}, {kName, name}}};
        const QJsonValue body = QJsonObject {{QStringLiteral("items"), one}};
        co_await m_deps.api->postFirst(AgentEndpoints::phonePhotosSaveRequest, body);
        if (!guard)
            co_return;
        info(QStringLiteral("phone_photo_saving"));
        bool stayed = true;
        // Ten rounds take about 10 s at a waitScale of 1, and each reloads the saved list so the
        // photo can appear early. Leaving the screen ends the rounds and skips the success toast.
        for (int i = 0; i < 10 && stayed; ++i) {
            stayed = co_await pause(1s);
            if (stayed)
                co_await loadSaved();
            // Tested before the loop condition comes round again, since both the wait and the load
            // may outlast the panel.
            if (!guard)
                co_return;
        }
        if (stayed)
            success(QStringLiteral("phone_photo_saved"));
    } catch (const std::exception &) {
        if (!guard)
            co_return;
        failure(QStringLiteral("phone_photo_save_failed"));
    }
    if (!guard)
        co_return;
    m_savingPhoto = false;
    Q_EMIT stateChanged();
}

void PhonePhotosModel::tileBuilt(int index)
{
    if (index < 0 || index >= m_items.size())
        return;
    // Loads ahead of the scroll position: with 60 items, building tile 52 starts the next page. A
    // list shorter than 8 has no matching index, so it does not trigger this.
    if (index == m_items.size() - 8 && !m_loadingMore) {
        // After the frame that built the tile.
        QTimer::singleShot(0, this, [this] { detach(loadMore()); });
    }
}

void PhonePhotosModel::needsThumbnail(const QString &id)
{
    // Passing through requestThumbnails means repeated calls for one id lead to a single request.
    if (const std::optional<QJsonObject> found = itemById(id))
        detach(requestThumbnails({*found}, gridEdge));
}

void PhonePhotosModel::requestOpenViewer(int index)
{
    // The coroutine takes the item by value, so a catalogue reload during the request cannot
    // change it.
    if (index >= 0 && index < m_items.size())
        detach(openViewer(m_items.at(index)));
}

void PhonePhotosModel::requestSavePhoto(const QString &id)
{
    if (const std::optional<QJsonObject> found = itemById(id))
        detach(savePhoto(*found));
}

QVariantMap PhonePhotosModel::item(const QString &id) const
{
    const std::optional<QJsonObject> found = itemById(id);
    if (!found)
        return {};
    QString name = PhoneRecord::text(*found, kName);
    return {{QStringLiteral("photoId"), id}, {QStringLiteral("uri"), PhoneRecord::text(*found, kUri)},
        {QStringLiteral("name"), name.isEmpty() ? text(QStringLiteral("phone_photo_default_name")) : name}};
}

int PhonePhotosModel::totalOf(const QJsonObject &catalog)
{
    const std::optional<double> total = PhoneRecord::number(catalog, QStringLiteral("total"));
    // The upper bound keeps the conversion within int's range. 1200 is returned as is, while a
    // missing, negative or huge total becomes 0, read elsewhere as unknown.
    return total && *total > 0 && *total < 1e9 ? int(*total) : 0;
}

void PhonePhotosModel::showForTour(QList<QJsonObject> items, int total, QList<QJsonObject> saved, QString folder)
{
    setItems(std::move(items), total);
    setSaved(std::move(saved), std::move(folder));
    Q_EMIT stateChanged();
}

std::optional<QJsonObject> PhonePhotosModel::itemById(const QString &id) const
{
    // Records without an id read as empty text, so an empty search would otherwise match the first
    // of them.
    if (id.isEmpty())
        return std::nullopt;
    // If two records share an id, the first one is returned.
    for (const QJsonObject &item : m_items) {
        if (PhoneRecord::text(item, kId) == id)
            return item;
    }
    return std::nullopt;
}

void PhonePhotosModel::setItems(QList<QJsonObject> items, int total)
{
    m_items = std::move(items);
    m_total = total;
    QList<PhoneRowsModel::Row> rows;
    rows.reserve(m_items.size());
    // Rows keep the order of m_items, one for one. tileBuilt and requestOpenViewer rely on this
    // when they use a row's index to reach its record.
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        const QJsonObject &item = m_items.at(i);
        const QString id = PhoneRecord::text(item, kId);
        // A row without an id still needs a distinct key.
        rows.append({id.isEmpty() ? QStringLiteral("#%1").arg(i) : id,
            {{QStringLiteral("photoId"), id}, {QStringLiteral("uri"), PhoneRecord::text(item, kUri)},
                {QStringLiteral("name"), PhoneRecord::text(item, kName)}, {QStringLiteral("position"), int(i)}}});
    }
    // No state signal is sent here, unlike in setSaved; the caller emits it once its flags are set
    // too.
    m_gallery.setRows(std::move(rows));
}

void PhonePhotosModel::setSaved(QList<QJsonObject> saved, QString folder)
{
    m_savedItems = std::move(saved);
    m_savedFolder = std::move(folder);
    QList<PhoneRowsModel::Row> rows;
    for (qsizetype i = 0; i < m_savedItems.size(); ++i) {
        const QString id = PhoneRecord::text(m_savedItems.at(i), kId);
        rows.append({id.isEmpty() ? QStringLiteral("#%1").arg(i) : id, {{QStringLiteral("photoId"), id}}});
    }
    m_saved.setRows(std::move(rows));
    Q_EMIT stateChanged();
}

} // namespace velstrom
