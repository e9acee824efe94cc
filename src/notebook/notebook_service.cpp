/*
 * Loads, edits and saves the notebook list between the store and its callers. load() migrates on a
 * worker thread and reload() on the calling one, and both share a cached result stamped with the
 * store's revision and local generation. The editing methods take a list, build a changed copy,
 * pass it through save() and return it, so the caller continues with the returned list. addCard()
 * and updateCard() both end in upsertCard().
 */
#include "notebook/notebook_service.h"

#include "notebook/cross_notes_store.h"
#include "notebook/notebook_models.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

namespace velstrom {

namespace {
const QString kId = QStringLiteral("id");
const QString kNotes = QStringLiteral("notes");
const QString kModified = QStringLiteral("modified");
} // namespace

NotebookService::NotebookService(CrossNotesStore *store, NotebookModels *models, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_models(models)
{
}

NotebookService::~NotebookService()
{
    // The worker uses the models through a raw pointer, so destruction blocks until the held
    // migration has finished.
    m_migrating.waitForFinished();
}

QCoro::Task<QJsonArray> NotebookService::load()
{
    // The object can be destroyed while the coroutine is suspended, so after each wait the guard
    // is tested before a member is touched.
    QPointer<NotebookService> guard(this);
    const QJsonArray stored = co_await m_store->load();
    if (!guard)
        co_return QJsonArray();
    // Another visit to an unchanged copy: migrating 10,000 cards again would cost frames.
    const int revision = m_store->revision();
    // Both counters are noted before the migration starts, so a change during it shows up as a
    // mismatch afterwards.
    const quint64 generation = m_store->localGeneration();
    if (m_migratedGeneration != generation || m_migratedRevision != revision) {
        NotebookModels *models = m_models;
        m_migrating = QtConcurrent::run([models, stored] { return models->migrateNotebooks(stored); });
        // The wait is on a local copy, because the member may go away with the service or be
        // replaced by another load().
        QFuture<QJsonArray> migrating = m_migrating;
        const QJsonArray migrated = co_await migrating;
        if (!guard)
            co_return QJsonArray();
        // A save or a received change meanwhile is newer; reload() takes that.
        if (generation == m_store->localGeneration() && revision == m_store->revision()) {
            m_migrated = migrated;
            m_migratedRevision = revision;
            m_migratedGeneration = generation;
        }
    }
    co_return reload();
}

QJsonArray NotebookService::reload()
{
    // When both stamps match, the cached list is returned as it is; otherwise the store's local
    // list is migrated on the calling thread.
    if (m_migratedRevision != m_store->revision() || m_migratedGeneration != m_store->localGeneration()) {
        m_migrated = m_models->migrateNotebooks(m_store->localNotebooks());
        m_migratedRevision = m_store->revision();
        m_migratedGeneration = m_store->localGeneration();
    }
    return m_migrated;
}

void NotebookService::save(const QJsonArray &list)
{
    // Set before the store announces the revision, so listeners reloading
    // on it get this list without migrating it again.
    m_migrated = list;
    // From revision 7 the list is stamped 8 in advance. If the store moved by another amount, the
    // stamp would miss and reload() would migrate again.
    m_migratedRevision = m_store->revision() + 1;
    // The save writes the local copy once.
    m_migratedGeneration = m_store->localGeneration() + 1;
    m_store->save(list);
    Q_ASSERT(m_migratedGeneration == m_store->localGeneration());
}

QJsonArray NotebookService::addNotebook(const QJsonArray &list)
{
    QJsonArray result = list;
    // The number counts the elements already in the list: with three, the new one is "Notebook 4".
    result.append(m_models->newNotebook(QStringLiteral("Notebook %1").arg(list.size() + 1)));
    save(result);
    return result;
}

QJsonArray NotebookService::renameNotebook(const QJsonArray &list, const QString &notebookId, const QString &title)
{
    QJsonArray result;
    for (const QJsonValue &value : list) {
        QJsonObject notebook = value.toObject();
        if (value.isObject() && NotebookModels::notebookId(notebook) == notebookId) {
            notebook.insert(QStringLiteral("title"), title.trimmed());
            notebook.insert(kModified, m_models->now());
            result.append(notebook);
        } else {
            result.append(value);
        }
    }
    // An id that matches nothing leaves the content unchanged, but the list is still saved.
    save(result);
    return result;
}

QJsonArray NotebookService::deleteNotebook(const QJsonArray &list, const QString &notebookId)
{
    QJsonArray result;
    for (const QJsonValue &value : list) {
        if (!value.isObject() || NotebookModels::notebookId(value.toObject()) != notebookId)
            result.append(value);
    }
    save(result);
    return result;
}

QJsonArray NotebookService::addCard(const QJsonArray &list, const QString &notebookId, const QString &cardType)
{
    const QJsonObject card
        = cardType == QStringLiteral("checklist") ? m_models->newChecklistCard() : m_models->newTextCard();
    return upsertCard(list, notebookId, card);
}

QJsonArray NotebookService::updateCard(const QJsonArray &list, const QString &notebookId, const QJsonObject &card)
{
    QJsonObject changed = card;
    // The card handed in may still carry its earlier time. addCard() needs no such step, since a
    // new card is stamped when it is made.
    changed.insert(kModified, m_models->now());
    return upsertCard(list, notebookId, changed);
}

QJsonArray NotebookService::upsertCard(const QJsonArray &list, const QString &notebookId, const QJsonObject &card)
{
    // Compared as text, so a stored number 12 and the string "12" name the same card.
    const QString cardId = NotebookModels::idText(card.value(kId));
    QJsonArray result;
    for (const QJsonValue &value : list) {
        if (!value.isObject() || NotebookModels::notebookId(value.toObject()) != notebookId) {
            result.append(value);
            continue;
        }
        QJsonObject notebook = value.toObject();
        // cardsOf() sorts by falling order and drops elements that are not objects, and that is
        // the form written back. A new card takes the current time as its order, so the front is
        // where it belongs.
        QJsonArray cards = NotebookModels::cardsOf(notebook);
        qsizetype found = -1;
        for (qsizetype i = 0; i < cards.size() && found < 0; ++i) {
            if (NotebookModels::idText(cards.at(i).toObject().value(kId)) == cardId)
                found = i;
        }
        if (found < 0)
            cards.prepend(card);
        else
            cards.replace(found, card);
        notebook.insert(kNotes, cards);
        notebook.insert(kModified, m_models->now());
        result.append(notebook);
    }
    save(result);
    return result;
}

QJsonArray NotebookService::deleteCard(const QJsonArray &list, const QString &notebookId, const QString &cardId)
{
    QJsonArray result;
    for (const QJsonValue &value : list) {
        if (!value.isObject() || NotebookModels::notebookId(value.toObject()) != notebookId) {
            result.append(value);
            continue;
        }
        QJsonObject notebook = value.toObject();
        QJsonArray kept;
        // Every card whose id text matches is left out, not just the first, and the rest are
        // written back in falling order.
        for (const QJsonValue &card : NotebookModels::cardsOf(notebook)) {
            if (NotebookModels::idText(card.toObject().value(kId)) != cardId)
                kept.append(card);
        }
        notebook.insert(kNotes, kept);
        notebook.insert(kModified, m_models->now());
        result.append(notebook);
    }
    save(result);
    return result;
}

} // namespace velstrom
