/*
 * Builds new notebook, card and checklist records, brings stored ones up to the current shape, and
 * reads ids, previews and counts out of them. Migration fills absent fields and rewrites the card
 * list in ascending order, while cardsOf gives the cards in descending order. Ids and text fields
 * are read through text(), so numbers in stored data compare as strings. Creation and migration
 * share the clock and the atomic id counter; the static readers touch no instance state.
 */
#include "notebook/notebook_models.h"

#include "core/clock.h"
#include "core/reading.h"
#include "notebook/notebook_time.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace velstrom {

namespace {

const QString kId = QStringLiteral("id");
const QString kTitle = QStringLiteral("title");
const QString kType = QStringLiteral("type");
const QString kContent = QStringLiteral("content");
const QString kColor = QStringLiteral("color");
const QString kFavorite = QStringLiteral("favorite");
const QString kOrder = QStringLiteral("order");
const QString kCreated = QStringLiteral("created");
const QString kModified = QStringLiteral("modified");
const QString kItems = QStringLiteral("items");
const QString kNotes = QStringLiteral("notes");
const QString kText = QStringLiteral("text");
const QString kDone = QStringLiteral("done");
const QString kCoverColor = QStringLiteral("coverColor");

// A null value counts as absent, so migration replaces it with a default just as it does for a key
// that is not there.
bool missing(const QJsonObject &map, const QString &key)
{
    const QJsonValue value = map.value(key);
    return value.isUndefined() || value.isNull();
}

double orderOf(const QJsonObject &card)
{
    const QJsonValue order = card.value(kOrder);
    return order.isDouble() ? order.toDouble() : 0.0;
}

} // namespace

const std::array<qint64, 8> NotebookModels::coverPalette
    = {0xFF5C6BC0, 0xFF26A69A, 0xFFEF5350, 0xFFAB47BC, 0xFF42A5F5, 0xFFFF7043, 0xFF8D6E63, 0xFF78909C};
const std::array<qint64, 8> NotebookModels::cardPalette
    = {0xFFFFF3C4, 0xFFFFE0B2, 0xFFF8BBD9, 0xFFE1BEE7, 0xFFBBDEFB, 0xFFB2DFDB, 0xFFC8E6C9, 0xFFD7CCC8};

NotebookModels::NotebookModels(const Clock *clock, Random random)
    : m_clock(clock)
    , m_random(std::move(random))
{
    // An empty std::function would throw when called, so an absent picker is replaced here once
    // and later calls need no check.
    if (!m_random)
        m_random = [](int bound) { return static_cast<int>(QRandomGenerator::global()->bounded(bound)); };
}

QString NotebookModels::newId()
{
    // At 5 ms the floor is 5000. If the last id was 5000 too, the next one is 5001; a clock set
    // back likewise continues from the last id.
    const qint64 floor = m_clock->nowMs() * 1000;
    qint64 last = m_lastId.load();
    qint64 next = 0;
    // If another thread stored an id first, the exchange fails and reloads last, so the next pass
    // computes a fresh id above it.
    do {
        next = std::max(floor, last + 1);
    } while (!m_lastId.compare_exchange_weak(last, next));
    return QString::number(next);
}

QString NotebookModels::now() const
{
    return NotebookTime::format(m_clock->now());
}

qint64 NotebookModels::nowMs() const
{
    return m_clock->nowMs();
}

QJsonObject NotebookModels::newNotebook(const QString &title)
{
    // The bound passed to the picker must match the palette's size of 8, since at() throws on an
    // index beyond it.
    return QJsonObject {{kId, newId()}, {kTitle, title}, {kCoverColor, coverPalette.at(m_random(8))},
        {kModified, now()}, {kNotes, QJsonArray()}};
}

QJsonObject NotebookModels::newCard(const QString &type, const QString &title)
{
    const QString time = now();
    // The current time as order puts a new card ahead of those numbered by migration, which uses
    // small list positions.
    return QJsonObject {{kId, newId()}, {kType, type}, {kTitle, title}, {kContent, QString()},
        {kColor, cardPalette.at(m_random(8))}, {kFavorite, false}, {kOrder, nowMs()}, {kCreated, time},
        {kModified, time}, {kItems, QJsonArray()}};
}

QJsonObject NotebookModels::newTextCard()
{
    return newCard(QStringLiteral("text"), QString());
}

QJsonObject NotebookModels::newChecklistCard()
{
    QJsonObject card = newCard(QStringLiteral("checklist"), QStringLiteral("To-Do"));
    card.insert(kItems, QJsonArray {newItem()});
    return card;
}

QJsonObject NotebookModels::newItem()
{
    return QJsonObject {{kId, newId()}, {kText, QString()}, {kDone, false}};
}

QJsonArray NotebookModels::migrateNotebooks(const QJsonArray &list)
{
    QJsonArray migrated;
    for (const QJsonValue &notebook : list)
        migrated.append(notebook.isObject() ? QJsonValue(migrateNotebook(notebook.toObject())) : notebook);
    return migrated;
}

QJsonObject NotebookModels::migrateNotebook(const QJsonObject &source)
{
    QJsonObject notebook = source;
    // The id derives from a hash of the untouched source. Hashing after other defaults were
    // inserted, the current time among them, would give a different id from the one notebookId
    // reports for the stored data.
    if (missing(notebook, kId))
        notebook.insert(kId, notebookId(source));
    // Looks at the source's own id, not the derived one, so a notebook that had none gets the
    // first palette colour.
    if (missing(notebook, kCoverColor))
        notebook.insert(kCoverColor, coverColorFor(source.value(kId)));
    if (missing(notebook, kModified))
        notebook.insert(kModified, now());
    const QJsonValue notes = notebook.value(kNotes);
    QList<QJsonObject> cards;
    if (notes.isArray()) {
        const QJsonArray list = notes.toArray();
        // The position handed on is the index in the stored list, so skipped elements leave gaps:
        // an object at index 2 after a stray at index 1 still gets 2.
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (list.at(i).isObject())
                cards.append(migrateCard(list.at(i).toObject(), static_cast<int>(i)));
        }
    }
    std::stable_sort(
        cards.begin(), cards.end(), [](const QJsonObject &a, const QJsonObject &b) { return orderOf(a) < orderOf(b); });
    QJsonArray sorted;
    for (const QJsonObject &card : std::as_const(cards))
        sorted.append(card);
    notebook.insert(kNotes, sorted);
    return notebook;
}

QJsonObject NotebookModels::migrateCard(const QJsonObject &source, int position)
{
    QJsonObject card = source;
    if (missing(card, kId))
        card.insert(kId, newId());
    if (missing(card, kType))
        card.insert(kType, QStringLiteral("text"));
    if (missing(card, kTitle))
        card.insert(kTitle, QString());
    if (missing(card, kColor))
        card.insert(kColor, cardPalette.at(position % 8));
    if (missing(card, kFavorite))
        card.insert(kFavorite, false);
    if (missing(card, kOrder))
        card.insert(kOrder, position);
    // A card that lacks just its creation time borrows its modification time instead of appearing
    // newly made.
    if (missing(card, kCreated))
        card.insert(kCreated, missing(card, kModified) ? QJsonValue(now()) : card.value(kModified));
    if (missing(card, kModified))
        card.insert(kModified, now());
    if (missing(card, kContent))
        card.insert(kContent, QString());
    const QString type = card.value(kType).toString();
    // Items are rebuilt for a checklist and emptied for a text card. For other types only a value
    // that is not an array is replaced.
    if (type == QStringLiteral("checklist"))
        card.insert(kItems, normalisedItems(card.value(kItems)));
    else if (type == QStringLiteral("text") || !card.value(kItems).isArray())
        card.insert(kItems, QJsonArray());
    // A kind this version does not know keeps its items for the version that does.
    return card;
}

QJsonArray NotebookModels::normalisedItems(const QJsonValue &items)
{
    QJsonArray normalised;
    if (!items.isArray())
        return normalised;
    for (const QJsonValue &value : items.toArray()) {
        if (!value.isObject())
            continue;
        const QJsonObject item = value.toObject();
        const QJsonValue id = item.value(kId);
        const QJsonValue done = item.value(kDone);
        // Each item is rebuilt from three fields, so extra keys are lost. Only a real boolean true
        // ticks it; 1 or "true" becomes false.
        normalised.append(QJsonObject {{kId, missing(item, kId) ? newId() : idText(id)},
            {kText, missing(item, kText) ? QString() : text(item.value(kText))},
            {kDone, done.isBool() && done.toBool()}});
    }
    return normalised;
}

QJsonArray NotebookModels::cardsOf(const QJsonObject &notebook)
{
    const QJsonValue notes = notebook.value(kNotes);
    if (!notes.isArray())
        return {};
    QList<QJsonObject> cards;
    for (const QJsonValue &value : notes.toArray()) {
        if (value.isObject())
            cards.append(value.toObject());
    }
    std::stable_sort(
        cards.begin(), cards.end(), [](const QJsonObject &a, const QJsonObject &b) { return orderOf(a) > orderOf(b); });
    QJsonArray sorted;
    for (const QJsonObject &card : std::as_const(cards))
        sorted.append(card);
    return sorted;
}

QString NotebookModels::cardPreview(const QJsonObject &card)
{
    if (isChecklist(card)) {
        const QJsonValue items = card.value(kItems);
        QStringList lines;
        if (items.isArray()) {
            for (const QJsonValue &item : items.toArray()) {
                const QString line = text(item.toObject().value(kText)).trimmed();
                if (!line.isEmpty())
                    lines.append(line);
                // Counts the lines kept, not the items seen: if just the first item is blank, the
                // preview shows items two to four.
                if (lines.size() == 3)
                    break;
            }
        }
        return lines.isEmpty() ? QStringLiteral("Checklist") : lines.join(u'\n');
    }
    const QString content = text(card.value(kContent)).trimmed();
    return content.isEmpty() ? QStringLiteral("Empty note") : content;
}

int NotebookModels::checklistTotalCount(const QJsonObject &card)
{
    int count = 0;
    // A new checklist with its blank starter item counts 0. toArray() gives an empty array when
    // items is not a list, so that counts 0 too.
    for (const QJsonValue &item : card.value(kItems).toArray()) {
        if (!text(item.toObject().value(kText)).trimmed().isEmpty())
            ++count;
    }
    return count;
}

int NotebookModels::checklistDoneCount(const QJsonObject &card)
{
    int count = 0;
    for (const QJsonValue &item : card.value(kItems).toArray()) {
        const QJsonValue done = item.toObject().value(kDone);
        if (done.isBool() && done.toBool())
            ++count;
    }
    return count;
}

QString NotebookModels::idText(const QJsonValue &id)
{
    return text(id);
}

QString NotebookModels::notebookId(const QJsonObject &notebook)
{
    const QJsonValue id = notebook.value(kId);
    if (!id.isUndefined() && !id.isNull())
        return idText(id);
    // QJsonObject keeps its keys sorted, so equal content serialises to equal bytes whatever order
    // the keys arrived in. Of the SHA-1, 16 hex digits are kept, which is 64 bits.
    const QByteArray content = QJsonDocument(notebook).toJson(QJsonDocument::Compact);
    return QStringLiteral("legacy-")
        + QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha1).toHex().left(16));
}

QString NotebookModels::text(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return numberText(value.toDouble());
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}

bool NotebookModels::isChecklist(const QJsonObject &card)
{
    return card.value(kType).toString() == QStringLiteral("checklist");
}

qint32 NotebookModels::stableHash(const QString &text)
{
    // Unsigned arithmetic makes the overflow wrap, which signed integers do not guarantee. "ab"
    // gives 97 * 31 + 98 = 3105.
    quint32 hash = 0;
    for (const QChar c : text)
        hash = hash * 31u + c.unicode();
    return static_cast<qint32>(hash);
}

qint64 NotebookModels::coverColorFor(const QJsonValue &id)
{
    // Widened to 64 bits before llabs, because the magnitude of the lowest 32-bit value does not
    // fit in 32. For "ab", 3105 % 8 = 1 picks the second colour.
    const qint64 hash = id.isUndefined() || id.isNull() ? 0 : stableHash(idText(id));
    return coverPalette.at(static_cast<size_t>(std::llabs(hash) % 8));
}

} // namespace velstrom
