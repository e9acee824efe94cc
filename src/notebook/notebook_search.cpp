/*
 * Keeps lower-cased search texts for a list of notebooks and finds the notebooks that contain a
 * query. index() installs a list and carries over the texts of equal notebooks. The gaps are
 * filled either by unprepared(), prepared() and adopt() in that order, with the middle step free
 * to run elsewhere, or on the spot by prepare(). A list number ties handed-out work to the list it
 * came from.
 */
#include "notebook/notebook_search.h"

#include "notebook/notebook_models.h"

#include <QHash>

#include <utility>

namespace velstrom {

void NotebookSearch::index(const QJsonArray &notebooks)
{
    QHash<QString, qsizetype> previous;
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries.at(i))
            previous.insert(NotebookModels::notebookId(m_notebooks.at(i).toObject()), i);
    }
    QList<std::optional<Entry>> entries(notebooks.size());
    for (qsizetype i = 0; i < notebooks.size() && !previous.isEmpty(); ++i) {
        const QJsonObject notebook = notebooks.at(i).toObject();
        // Two notebooks may carry the same id. The first match moves the texts out, so the old
        // entry is checked for a value again before another notebook takes it.
        const auto found = previous.constFind(NotebookModels::notebookId(notebook));
        // An unchanged notebook shares its data with the last list, so the
        // comparison ends at once; a changed one differs early, at its stamp.
        if (found != previous.cend() && m_entries.at(*found) && m_notebooks.at(*found).toObject() == notebook)
            entries[i] = std::exchange(m_entries[*found], std::nullopt);
    }
    // Replaced only now, because the loop above still compares against the old list by the old
    // positions.
    m_notebooks = notebooks;
    m_entries = std::move(entries);
    // Makes adopt() turn away work begun for an earlier list, whose positions may point at other
    // notebooks now.
    ++m_list;
}

NotebookSearch::Unprepared NotebookSearch::unprepared() const
{
    Unprepared work {m_list, m_notebooks, {}};
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (!m_entries.at(i))
            work.positions.append(i);
    }
    return work;
}

QList<NotebookSearch::Entry> NotebookSearch::prepared(const Unprepared &work)
{
    QList<Entry> entries;
    entries.reserve(work.positions.size());
    for (const qsizetype position : work.positions)
        entries.append(entryOf(work.notebooks.at(position).toObject()));
    return entries;
}

void NotebookSearch::adopt(const Unprepared &work, QList<Entry> entries)
{
    if (work.list != m_list || entries.size() != work.positions.size())
        return;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        std::optional<Entry> &entry = m_entries[work.positions.at(i)];
        if (!entry) // a keystroke meanwhile may have prepared it already
            entry = std::move(entries[i]);
    }
}

NotebookSearch::Entry NotebookSearch::entryOf(const QJsonObject &notebook)
{
    QString previews;
    for (const QJsonValue &card : notebook.value(QStringLiteral("notes")).toArray()) {
        if (!card.isObject())
            continue;
        // A checklist's preview holds at most three lines, so a word found only in its later items
        // does not match.
        previews += NotebookModels::cardPreview(card.toObject()).toLower();
        // The separator stops a query from matching across the end of one card and the start of
        // the next.
        previews += QChar(0x0001);
    }
    return {NotebookModels::text(notebook.value(QStringLiteral("title"))).toLower(), previews};
}

// Const, yet it writes the mutable entries, so a search is not a plain read as far as other
// threads are concerned.
void NotebookSearch::prepare() const
{
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (!m_entries.at(i))
            m_entries[i] = entryOf(m_notebooks.at(i).toObject());
    }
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
    // Fills the remaining gaps, which makes the dereference below valid. A blank query has
    // returned before this and costs no preparation.
    prepare();
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const Entry &entry = *m_entries.at(i);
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
