#include "notebook/notebook_search.h"

#include "notebook/notebook_models.h"

namespace velstrom {

void NotebookSearch::index(const QJsonArray &notebooks)
{
    m_entries.clear();
    m_entries.reserve(notebooks.size());
    for (const QJsonValue &value : notebooks) {
        const QJsonObject notebook = value.toObject();
        QString previews;
        for (const QJsonValue &card : notebook.value(QStringLiteral("notes")).toArray()) {
            if (!card.isObject())
                continue;
            previews += NotebookModels::cardPreview(card.toObject()).toLower();
            previews += QChar(0x0001);
        }
        m_entries.append({NotebookModels::text(notebook.value(QStringLiteral("title"))).toLower(), previews});
    }
}

QList<qsizetype> NotebookSearch::matchingNotebooks(const QString &query) const
{
    const QString needle = normalised(query);
    QList<qsizetype> positions;
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const Entry &entry = m_entries.at(i);
        if (needle.isEmpty() || entry.title.contains(needle) || entry.previews.contains(needle))
            positions.append(i);
    }
    return positions;
}

bool NotebookSearch::cardMatches(const QJsonObject &card, const QString &query)
{
    const QString needle = normalised(query);
    if (needle.isEmpty())
        return true;
    return NotebookModels::text(card.value(QStringLiteral("title"))).toLower().contains(needle)
        || NotebookModels::cardPreview(card).toLower().contains(needle);
}

} // namespace velstrom
