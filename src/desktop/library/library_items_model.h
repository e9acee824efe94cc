#pragma once

#include <QAbstractListModel>
#include <QJsonArray>
#include <QList>

namespace velstrom {

// The catalog entries a library page shows, for its grid. Each row is one
// entry of the catalog list (role "entry", a map). A search keystroke moves
// only the entries that come or go, so the grid keeps the cards that stay
// and never converts the whole catalog.
class LibraryItemsModel final : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { EntryRole = Qt::UserRole + 1 };

    using QAbstractListModel::QAbstractListModel;

    // Shows the entries of `source` at `rows` (ascending positions). A
    // different source whose shown entries differ starts the grid afresh.
    // The same source moves the entries that come or go when all of them lie
    // past the first `leadingRows` and form at most `maxChangedRuns` runs;
    // otherwise it rewrites the rows in place, so the grid refills the cards
    // it has instead of dropping and building them. True when what is shown
    // changed.
    bool show(const QJsonArray &source, const QList<int> &rows);

    int count() const { return static_cast<int>(m_rows.size()); }
    QJsonObject entryAt(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Past this many runs of entries coming or going, rewriting the rows costs the grid less.
    static constexpr int maxChangedRuns = 24;
    // More rows than a grid shows at once. An entry coming or going among
    // them would drop or build a card, which costs the grid more than
    // refilling every card in view.
    static constexpr int leadingRows = 48;

Q_SIGNALS:
    void countChanged();

private:
    bool sameEntriesShown(const QJsonArray &source, const QList<int> &rows) const;
    bool moveTo(const QList<int> &rows);
    void rewriteTo(const QList<int> &rows);
    void reset(const QJsonArray &source, const QList<int> &rows);

    QJsonArray m_source;
    QList<int> m_rows;
};

} // namespace velstrom
