/*
 * Scores each notebook copy by its cards and keeps one copy per id out of two lists. The entries
 * list holds the results in order of first sight, while the hash maps each id to its position
 * there, so a later copy can be swapped in without moving the notebook. Whole notebooks are
 * chosen; the cards of two copies are not combined.
 */
#include "notebook/notebook_merge.h"

#include "notebook/notebook_models.h"
#include "notebook/notebook_time.h"

#include <QHash>
#include <QList>

namespace velstrom {

qint64 NotebookMerge::score(const QJsonObject &notebook)
{
    const QJsonValue notes = notebook.value(QStringLiteral("notes"));
    if (!notes.isArray())
        return 0;
    const QJsonArray cards = notes.toArray();
    // Two cards stamped 5000 ms and 7000 ms score 2000 + 12000 = 14000. Elements that are not
    // objects still count towards the thousands.
    qint64 total = 1000 * static_cast<qint64>(cards.size());
    for (const QJsonValue &card : cards) {
        if (card.isObject())
            total += NotebookTime::parseMs(card.toObject().value(QStringLiteral("modified")).toString());
    }
    return total;
}

QJsonArray NotebookMerge::merge(const QJsonArray &local, const QJsonArray &remote)
{
    struct Entry {
        QJsonObject notebook;
        qint64 score = 0;
    };
    QList<Entry> entries;
    QHash<QString, qsizetype> byId;
    const auto take = [&](const QJsonArray &list) {
        for (const QJsonValue &value : list) {
            if (!value.isObject())
                continue;
            const QJsonObject notebook = value.toObject();
            const qint64 points = score(notebook);
            const QString id = NotebookModels::notebookId(notebook);
            const auto found = byId.constFind(id);
            if (found == byId.constEnd()) {
                // Taken before the append, the size is the index the new entry is about to get.
                byId.insert(id, entries.size());
                entries.append({notebook, points});
            } else if (points >= entries.at(*found).score) {
                entries[*found] = {notebook, points};
            }
        }
    };
    take(local);
    take(remote);
    QJsonArray merged;
    for (const Entry &entry : std::as_const(entries))
        merged.append(entry.notebook);
    return merged;
}

} // namespace velstrom
