#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace velstrom {

// What the search field matches: a notebook by its title or any card's
// preview, a card by its title or preview, ignoring case. The lower-cased
// texts are prepared on a worker when the search field takes focus (or, at
// the latest, at the first typed query), so each keystroke only scans them
// and opening the page never waits for them. A new list keeps the texts of
// the notebooks it shares with the last one: a save changes one notebook.
class NotebookSearch {
public:
    struct Entry {
        QString title;
        QString previews; // joined by U+0001, which no typed query holds
    };
    // The notebooks of one list whose texts are not prepared yet.
    struct Unprepared {
        quint64 list = 0;
        QJsonArray notebooks;
        QList<qsizetype> positions;
    };

    void index(const QJsonArray &notebooks);
    Unprepared unprepared() const;
    // The texts of `work`'s notebooks, in its order; touches no search, so any thread may run it.
    static QList<Entry> prepared(const Unprepared &work);
    // Keeps texts prepared elsewhere, unless a new list came meanwhile.
    void adopt(const Unprepared &work, QList<Entry> entries);
    // Positions (in the indexed list) of the notebooks the query shows; every
    // one for a blank query.
    QList<qsizetype> matchingNotebooks(const QString &query) const;
    static bool cardMatches(const QJsonObject &card, const QString &query);
    static QString normalised(const QString &query) { return query.trimmed().toLower(); }

private:
    void prepare() const;
    static Entry entryOf(const QJsonObject &notebook);

    QJsonArray m_notebooks;
    quint64 m_list = 0; // counts the lists indexed
    // One per notebook, empty until prepared.
    mutable QList<std::optional<Entry>> m_entries;
};

} // namespace velstrom
