#include "notebook/notebook_search.h"

#include "notebook/notebook_models.h"

namespace velstrom {

void NotebookSearch::index(const QJsonArray &notebooks)
{
    m_notebooks = notebooks;
    m_entries.clear();
    m_prepared = false;
}

void NotebookSearch::prepare() const
{
    if (m_prepared)
        return;
    m_entries.reserve(m_notebooks.size());
    for (const QJsonValue &value : m_notebooks) {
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
    m_prepared = true;
}

QList<qsizetype> NotebookSearch::matchingNotebooks(const QString &query) const
{
    const QString needle = normalised(query);
    QList<qsizetype> positions;
    if (needle.isEmpty()) {
        positions.reserve(m_notebooks.size());
        for (qsizetype i = 0; i < m_notebooks.size(); ++i)
            positions.append(i);
        return positions;
    }
    prepare();
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const Entry &entry = m_entries.at(i);
        if (entry.title.contains(needle) || entry.previews.contains(needle))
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
