/*
 * Keeps one copy of the notebook list and derives everything the screen shows from it. A user
 * action first saves a waiting edit, asks the service for a changed list and hands that to
 * applyList, which checks that the open notebook and card still exist, re-indexes the search and
 * refills the row models. Revisions from the store reach the same method through a reload. Typed
 * text stays in separate fields and rows until the save timer, a flush or a favourite toggle
 * merges it into the card. Opening and closing the screen bumps a visit number, which a load
 * compares after waiting.
 */
#include "notebook/notebook_shell_model.h"

#include "core/reading.h"
#include "notebook/cross_notes_store.h"
#include "notebook/notebook_models.h"
#include "notebook/notebook_service.h"

#include <QCoroFuture>
#include <QJSEngine>
#include <QPointer>
#include <QScopedValueRollback>
#include <QtConcurrent/QtConcurrentRun>

namespace velstrom {

namespace {

// A QPointer goes null by itself when the model is destroyed, so it does not dangle.
QPointer<NotebookShellModel> s_instance;

const QString kId = QStringLiteral("id");
const QString kItems = QStringLiteral("items");
const QString kViewNotebooks = QStringLiteral("notebooks");
const QString kViewCards = QStringLiteral("cards");
const QString kViewEditor = QStringLiteral("editor");

// Only a JSON true counts: a missing key, 1 or "true" all read as false.
bool isTrue(const QJsonValue &value)
{
    return value.isBool() && value.toBool();
}

} // namespace

NotebookShellModel::NotebookShellModel(NotebookService *service, Options options, QObject *parent)
    : QObject(parent)
    , m_service(service)
{
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(options.saveDelay);
    // A single-shot timer is already inactive when it fires, so savePending has just turned false
    // and stopSaveTimer would stay silent; the signal has to be sent here.
    connect(&m_saveTimer, &QTimer::timeout, this, [this] {
        Q_EMIT savePendingChanged();
        saveWorkingCopy();
    });
    connect(&m_service->store(), &CrossNotesStore::revisionChanged, this, &NotebookShellModel::onRevisionChanged);
}

NotebookShellModel::NotebookShellModel(NotebookService *service, QObject *parent)
    : NotebookShellModel(service, Options {}, parent)
{
}

NotebookShellModel::~NotebookShellModel() = default;

void NotebookShellModel::setInstance(NotebookShellModel *instance)
{
    s_instance = instance;
}

// setInstance must have run before QML first asks for the singleton. C++ ownership is set
// explicitly, because the engine would otherwise delete an object that belongs to the application.
NotebookShellModel *NotebookShellModel::create(QQmlEngine *, QJSEngine *)
{
    Q_ASSERT_X(s_instance, "NotebookShellModel::create", "the composition root makes the model before QML loads");
    QJSEngine::setObjectOwnership(s_instance, QJSEngine::CppOwnership);
    return s_instance;
}

// Example: a new page raises the count from 1 to 2, then the old one lowers it to 1. Both calls
// end in setShown(true), which changes nothing, so the open card and the sync survive. The count
// is held at 0 if a view reports leaving twice.
void NotebookShellModel::viewShown(bool shown)
{
    m_views = std::max(0, m_views + (shown ? 1 : -1));
    setShown(m_views > 0);
}

void NotebookShellModel::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    if (!shown) {
        // Leaving: what was typed goes to storage before sync stops.
        flushSave();
        m_service->store().stopCloudSync();
    }
    m_shown = shown;
    // A load still waiting from before this point sees another number and drops its result.
    ++m_visit;
    // Each visit starts afresh: no notebook or card open, the grid shown.
    m_openNotebookId.clear();
    clearWorkingCopy();
    setView(kViewNotebooks);
    Q_EMIT openNotebookChanged();
    Q_EMIT shownChanged();
    if (shown) {
        m_service->store().startCloudSync();
        QCoro::connect(load(), this, [] {});
    }
}

// Runs in two halves around the cloud read. By the second half the model may be gone, closed, or
// closed and reopened; in the last case m_shown is true again, and only the visit number tells: a
// load begun in visit 1 finds 3 after a close and a reopen.
QCoro::Task<> NotebookShellModel::load()
{
    const quint64 visit = m_visit;
    QPointer<NotebookShellModel> guard(this);
    setLoading(true);
    const QJsonArray list = co_await m_service->load();
    // A stale load leaves the loading flag alone, since a newer visit may have a load of its own
    // running. The guard is tested first because the other conditions read members.
    if (!guard || !m_shown || visit != m_visit)
        co_return;
    // Edits made while the cloud was read are on the stored list already.
    m_notebooks = m_service->reload();
    Q_UNUSED(list);
    // The first notebook opens only if the user has not opened or created one during the wait.
    if (m_openNotebookId.isEmpty() && !m_notebooks.isEmpty()) {
        m_openNotebookId = NotebookModels::notebookId(m_notebooks.at(0).toObject());
        setView(kViewCards);
        Q_EMIT openNotebookChanged();
    }
    applyList(m_notebooks);
    // Cleared last: until now onRevisionChanged ignores the store, and views see loading end with
    // the models already filled.
    setLoading(false);
}

// The flag covers only signals delivered during the call, so the change must save before it
// returns. The rollback restores the earlier value on every way out.
template<typename Change> QJsonArray NotebookShellModel::changeOwn(Change &&change)
{
    // The store announces the new revision while the service saves; the
    // caller applies the returned list once, not again on that signal.
    const QScopedValueRollback changing(m_changingOwn, true);
    return change();
}

// Nothing is missed by returning early: a hidden screen loads again when shown, a running load
// ends with its own reload, and an own change is applied by its caller.
void NotebookShellModel::onRevisionChanged()
{
    if (!m_shown || m_loading || m_changingOwn)
        return;
    applyList(m_service->reload());
}

// The list is taken by value because openNotebook passes m_notebooks itself, which is then
// assigned to. It must be stored before the checks below, as openNotebookMap and storedCard search
// m_notebooks.
void NotebookShellModel::applyList(QJsonArray list)
{
    m_notebooks = std::move(list);
    if (!m_openNotebookId.isEmpty() && openNotebookMap().isEmpty())
        closeNotebook();
    if (!m_openCardId.isEmpty()) {
        const QJsonObject card = storedCard(m_openCardId);
        if (card.isEmpty()) {
            // Deleted elsewhere: the editor closes, a waiting edit has nowhere to go.
            stopSaveTimer();
            clearWorkingCopy();
            if (m_view == kViewEditor)
                setView(kViewCards);
        } else if (!m_saveTimer.isActive()) {
            // A change from elsewhere; with an edit waiting, the fields keep
            // what was typed and the timer saves it onto this list.
            loadWorkingCopy(card);
        }
    }
    // The index comes before the refresh: the grid uses the positions the search returns to pick
    // rows built from this same list.
    m_search.index(m_notebooks);
    refreshModels();
}

void NotebookShellModel::setView(const QString &view)
{
    if (view == m_view)
        return;
    m_view = view;
    Q_EMIT viewChanged();
}

void NotebookShellModel::setLoading(bool loading)
{
    if (loading == m_loading)
        return;
    m_loading = loading;
    Q_EMIT loadingChanged();
}

void NotebookShellModel::setSearchQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    Q_EMIT searchQueryChanged();
    refreshModels();
}

void NotebookShellModel::prepareSearch()
{
    QCoro::connect(prepareSearchInBackground(), this, [] {});
}

// One round runs at a time; a second call returns at once, and the running loop asks for
// unprepared work again after each batch, so it also picks up lists that arrived meanwhile.
QCoro::Task<> NotebookShellModel::prepareSearchInBackground()
{
    if (m_preparingSearch)
        co_return;
    m_preparingSearch = true;
    QPointer<NotebookShellModel> guard(this);
    // A list that changes meanwhile drops what was prepared for the old one; its
    // unchanged notebooks keep their texts, so the next round is short.
    for (NotebookSearch::Unprepared work = m_search.unprepared(); !work.positions.isEmpty();
         work = m_search.unprepared()) {
        // The worker gets its own copy of the work, so m_search is touched only on this side of
        // the wait.
        QList<NotebookSearch::Entry> entries = co_await QtConcurrent::run(&NotebookSearch::prepared, work);
        if (!guard)
            co_return;
        m_search.adopt(work, std::move(entries));
    }
    m_preparingSearch = false;
}

QString NotebookShellModel::openNotebookTitle() const
{
    return NotebookModels::text(openNotebookMap().value(QStringLiteral("title")));
}

bool NotebookShellModel::editorChecklist() const
{
    return NotebookModels::isChecklist(m_working);
}

// Falls back to the first palette entry when the stored colour is not a number or wholeNumberOf
// yields no value. fromRgba keeps the alpha bits, which a plain QColor made from a QRgb would
// ignore.
QColor NotebookShellModel::editorColor() const
{
    const QJsonValue color = m_working.value(QStringLiteral("color"));
    const qint64 argb = color.isDouble() ? wholeNumberOf(color.toDouble()).value_or(NotebookModels::cardPalette.at(0))
                                         : NotebookModels::cardPalette.at(0);
    return QColor::fromRgba(static_cast<QRgb>(argb));
}

bool NotebookShellModel::editorFavorite() const
{
    return isTrue(m_working.value(QStringLiteral("favorite")));
}

QVariantList NotebookShellModel::cardPalette() const
{
    QVariantList colors;
    for (const qint64 argb : NotebookModels::cardPalette)
        colors.append(QColor::fromRgba(static_cast<QRgb>(argb)));
    return colors;
}

// An empty object means that no notebook is open or that its id is no longer in the list. The
// result is a copy: changing it does not change m_notebooks.
QJsonObject NotebookShellModel::openNotebookMap() const
{
    if (m_openNotebookId.isEmpty())
        return {};
    for (const QJsonValue &value : m_notebooks) {
        if (value.isObject() && NotebookModels::notebookId(value.toObject()) == m_openNotebookId)
            return value.toObject();
    }
    return {};
}

// Searches the open notebook only, so a card of another notebook comes back as an empty object,
// just like a deleted one.
QJsonObject NotebookShellModel::storedCard(const QString &cardId) const
{
    for (const QJsonValue &card : openNotebookMap().value(QStringLiteral("notes")).toArray()) {
        if (NotebookModels::idText(card.toObject().value(kId)) == cardId)
            return card.toObject();
    }
    return {};
}

// Drops a waiting edit instead of saving it, so it suits only a notebook that is gone or about to
// be deleted; other ways out call flushSave first.
void NotebookShellModel::closeNotebook()
{
    stopSaveTimer();
    m_openNotebookId.clear();
    clearWorkingCopy();
    setView(kViewNotebooks);
    Q_EMIT openNotebookChanged();
}

void NotebookShellModel::createNotebook()
{
    // The flush must come before the open id changes, because saveWorkingCopy writes to whichever
    // notebook is open. It also replaces m_notebooks, which the lambda then reads by reference.
    flushSave();
    const QJsonArray list = changeOwn([&] { return m_service->addNotebook(m_notebooks); });
    // Relies on the service appending the new notebook at the end of the list.
    m_openNotebookId = NotebookModels::notebookId(list.last().toObject());
    clearWorkingCopy();
    setView(kViewCards);
    Q_EMIT openNotebookChanged();
    applyList(list);
}

// An id that is not in the list does no harm: applyList finds no such notebook, closes it again
// and returns to the covers.
void NotebookShellModel::openNotebook(const QString &notebookId)
{
    flushSave();
    m_openNotebookId = notebookId;
    clearWorkingCopy();
    setView(kViewCards);
    Q_EMIT openNotebookChanged();
    applyList(m_notebooks);
}

// The open notebook id is kept, so the rail and grid still mark that notebook while the covers are
// shown.
void NotebookShellModel::showNotebooks()
{
    flushSave();
    clearWorkingCopy();
    setView(kViewNotebooks);
    refreshModels();
}

void NotebookShellModel::renameNotebook(const QString &notebookId, const QString &title)
{
    if (title.trimmed().isEmpty())
        return;
    flushSave();
    applyList(changeOwn([&] { return m_service->renameNotebook(m_notebooks, notebookId, title); }));
    // The id is unchanged, but the title is read from the list through the same signal, so it is
    // sent once the new list is in place.
    Q_EMIT openNotebookChanged();
}

// An edit waiting in the notebook being deleted is dropped with it; an edit in another notebook is
// saved first.
void NotebookShellModel::deleteNotebook(const QString &notebookId)
{
    if (notebookId == m_openNotebookId)
        closeNotebook();
    else
        flushSave();
    applyList(changeOwn([&] { return m_service->deleteNotebook(m_notebooks, notebookId); }));
}

void NotebookShellModel::addCard(const QString &cardType)
{
    if (m_openNotebookId.isEmpty())
        return;
    flushSave();
    applyList(changeOwn([&] { return m_service->addCard(m_notebooks, m_openNotebookId, cardType); }));
    // Relies on cardsOf giving the new card first, and reads the list applyList has just stored.
    const QJsonArray cards = NotebookModels::cardsOf(openNotebookMap());
    if (!cards.isEmpty())
        openCard(NotebookModels::idText(cards.at(0).toObject().value(kId)));
}

void NotebookShellModel::openCard(const QString &cardId)
{
    if (cardId != m_openCardId)
        flushSave();
    const QJsonObject card = storedCard(cardId);
    if (card.isEmpty())
        return;
    // Set before the working copy is loaded, because loading sends editorChanged, which also
    // announces openCardId.
    m_openCardId = cardId;
    loadWorkingCopy(card);
    setView(kViewEditor);
    m_cards.setOpenId(m_openCardId);
}

void NotebookShellModel::toggleCardFavorite(const QString &cardId)
{
    // The open card must be changed through its working copy; otherwise the next save would write
    // the old favourite value back over this one.
    if (cardId == m_openCardId) {
        toggleEditorFavorite();
        return;
    }
    QJsonObject card = storedCard(cardId);
    if (card.isEmpty())
        return;
    card.insert(QStringLiteral("favorite"), !isTrue(card.value(QStringLiteral("favorite"))));
    applyList(changeOwn([&] { return m_service->updateCard(m_notebooks, m_openNotebookId, card); }));
}

void NotebookShellModel::deleteCard(const QString &cardId)
{
    if (m_openNotebookId.isEmpty())
        return;
    if (cardId == m_openCardId) {
        // The waiting edit belongs to the card going away.
        stopSaveTimer();
        clearWorkingCopy();
        setView(kViewCards);
    } else {
        flushSave();
    }
    applyList(changeOwn([&] { return m_service->deleteCard(m_notebooks, m_openNotebookId, cardId); }));
}

// Typing changes only the field; m_working keeps the stored title until the save. Setting the same
// text again returns early, so it does not push the save back.
void NotebookShellModel::setEditorTitle(const QString &text)
{
    if (m_working.isEmpty() || text == m_titleField)
        return;
    m_titleField = text;
    Q_EMIT editorFieldsChanged();
    restartSaveTimer();
}

void NotebookShellModel::setEditorBody(const QString &text)
{
    if (m_working.isEmpty() || text == m_bodyField)
        return;
    m_bodyField = text;
    Q_EMIT editorFieldsChanged();
    restartSaveTimer();
}

// Palette positions 0 to 7 are accepted. Unlike the title, the colour goes straight into the
// working copy, where the pending save finds it.
void NotebookShellModel::setEditorColor(int paletteIndex)
{
    if (m_working.isEmpty() || paletteIndex < 0 || paletteIndex >= 8)
        return;
    m_working.insert(QStringLiteral("color"), NotebookModels::cardPalette.at(static_cast<size_t>(paletteIndex)));
    Q_EMIT editorChanged();
    restartSaveTimer();
}

void NotebookShellModel::toggleEditorFavorite()
{
    if (m_working.isEmpty())
        return;
    m_working.insert(QStringLiteral("favorite"), !editorFavorite());
    Q_EMIT editorChanged();
    // Favourites are saved at once, with whatever else is waiting.
    stopSaveTimer();
    saveWorkingCopy();
}

void NotebookShellModel::setRowText(int row, const QString &text)
{
    if (m_rows.setText(row, text))
        restartSaveTimer();
}

void NotebookShellModel::setRowDone(int row, bool done)
{
    if (m_rows.setDone(row, done))
        restartSaveTimer();
}

void NotebookShellModel::removeRow(int row)
{
    if (m_rows.remove(row))
        restartSaveTimer();
}

// Row 2 inserts at place 3; a negative row inserts at the current count, which is the end. Without
// an open checklist the result is -1.
int NotebookShellModel::addRowAfter(int row)
{
    if (m_working.isEmpty() || !editorChecklist())
        return -1;
    return m_rows.insertEmpty(row < 0 ? m_rows.count() : row + 1);
}

// A running timer is the only mark of an unsaved edit. It is stopped before the save, so that
// applyList takes the saved card back into the editor and no second save follows.
bool NotebookShellModel::flushSave()
{
    if (!m_saveTimer.isActive())
        return false;
    stopSaveTimer();
    saveWorkingCopy();
    return true;
}

QCoro::Task<> NotebookShellModel::flushBeforeSignOut()
{
    flushSave();
    QPointer<NotebookShellModel> guard(this);
    co_await m_service->store().pushPending();
    Q_UNUSED(guard);
}

// Starting a running timer begins its delay anew: with 700 ms, edits at 0, 300 and 600 ms lead to
// one save at 1300 ms. The signal goes out only when the state changes from idle to waiting.
void NotebookShellModel::restartSaveTimer()
{
    const bool was = m_saveTimer.isActive();
    m_saveTimer.start();
    if (!was)
        Q_EMIT savePendingChanged();
}

void NotebookShellModel::stopSaveTimer()
{
    if (!m_saveTimer.isActive())
        return;
    m_saveTimer.stop();
    Q_EMIT savePendingChanged();
}

// Starts from the whole working copy and overwrites only what the editor holds apart, so other
// keys of the card are kept.
void NotebookShellModel::saveWorkingCopy()
{
    if (m_openNotebookId.isEmpty() || m_working.isEmpty())
        return;
    QJsonObject card = m_working;
    card.insert(QStringLiteral("title"), m_titleField);
    if (editorChecklist()) {
        const QJsonArray previous = m_working.value(kItems).toArray();
        const QList<ChecklistRowsModel::Row> &rows = m_rows.rows();
        QJsonArray items;
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const ChecklistRowsModel::Row &row = rows.at(i);
            // Only a blank last row is left out; blank rows further up are saved.
            if (i == rows.size() - 1 && row.text.trimmed().isEmpty())
                continue;
            // Ids go by position: with two stored items and three filled rows, rows 0 and 1 keep
            // the stored ids and row 2 gets a new one.
            const QString oldId
                = i < previous.size() ? NotebookModels::idText(previous.at(i).toObject().value(kId)) : QString();
            items.append(QJsonObject {{kId, oldId.isEmpty() ? m_service->models().newId() : oldId},
                {QStringLiteral("text"), row.text}, {QStringLiteral("done"), row.done}});
        }
        // A saved checklist has at least one item, even when its only row was blank.
        if (items.isEmpty())
            items.append(m_service->models().newItem());
        card.insert(kItems, items);
    } else {
        card.insert(QStringLiteral("content"), m_bodyField);
    }
    applyList(changeOwn([&] { return m_service->updateCard(m_notebooks, m_openNotebookId, card); }));
    // The next save has to build on the card as the service returned it, not on the copy from
    // before this save.
    const QJsonObject saved = storedCard(m_openCardId);
    if (!saved.isEmpty()) {
        m_working = saved;
        Q_EMIT editorChanged();
    }
}

// Replaces everything typed, so applyList avoids it while an edit is waiting. Text cards pass an
// empty row list, which removes the rows of a checklist opened earlier.
void NotebookShellModel::loadWorkingCopy(const QJsonObject &card)
{
    m_working = card;
    m_titleField = NotebookModels::text(card.value(QStringLiteral("title")));
    m_bodyField = NotebookModels::text(card.value(QStringLiteral("content")));
    QList<ChecklistRowsModel::Row> rows;
    if (NotebookModels::isChecklist(card)) {
        for (const QJsonValue &item : card.value(kItems).toArray()) {
            if (item.isObject()) {
                const QJsonObject map = item.toObject();
                rows.append({NotebookModels::text(map.value(QStringLiteral("text"))),
                    isTrue(map.value(QStringLiteral("done")))});
            }
        }
        // An empty checklist still shows one blank row to type in.
        if (rows.isEmpty())
            rows.append(ChecklistRowsModel::Row {});
    }
    m_rows.setRows(rows);
    Q_EMIT editorChanged();
    Q_EMIT editorFieldsChanged();
}

// Does not touch the timer: callers save or stop a waiting edit first, since the typed text is
// lost here. Whether anything was open is noted before clearing, so an already empty editor sends
// no signals.
void NotebookShellModel::clearWorkingCopy()
{
    const bool had = !m_working.isEmpty() || !m_openCardId.isEmpty();
    m_working = {};
    m_openCardId.clear();
    m_titleField.clear();
    m_bodyField.clear();
    m_rows.setRows({});
    m_cards.setOpenId({});
    if (had) {
        Q_EMIT editorChanged();
        Q_EMIT editorFieldsChanged();
    }
}

// The rail takes one row per list entry, skipping none, so a row's index equals its position in
// m_notebooks. If the search matches positions 0 and 2 of three notebooks, the grid gets those two
// rows while the rail keeps all three.
void NotebookShellModel::refreshModels()
{
    QList<NotebookListModel::Row> rail;
    rail.reserve(m_notebooks.size());
    for (const QJsonValue &value : std::as_const(m_notebooks))
        rail.append(NotebookListModel::rowOf(value.toObject()));
    QList<NotebookListModel::Row> grid;
    for (const qsizetype position : m_search.matchingNotebooks(m_query))
        grid.append(rail.at(position));
    m_rail.setRows(rail);
    m_grid.setRows(grid);
    m_rail.setOpenId(m_openNotebookId);
    m_grid.setOpenId(m_openNotebookId);
    refreshCards();
}

// The query filters the cards as well. An open card that does not match leaves the list, but its
// editor and working copy stay.
void NotebookShellModel::refreshCards()
{
    QList<CardListModel::Row> rows;
    for (const QJsonValue &card : NotebookModels::cardsOf(openNotebookMap())) {
        if (NotebookSearch::cardMatches(card.toObject(), m_query))
            rows.append(CardListModel::rowOf(card.toObject()));
    }
    m_cards.setRows(rows);
    m_cards.setOpenId(m_openCardId);
}

} // namespace velstrom
