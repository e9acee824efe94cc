#pragma once

#include "desktop/library/library_items_model.h"

#include <QJsonArray>
#include <QObject>
#include <QStringList>

namespace velstrom {

class PcCatalogService;

// The games or the apps page: the catalog list filtered by the search text.
class LibraryPageModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(velstrom::LibraryItemsModel *items READ items CONSTANT)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY itemsChanged)
public:
    enum class Kind { Games, Apps };
    LibraryPageModel(PcCatalogService *catalog, Kind kind, QObject *parent = nullptr);

    QString query() const { return m_query; }
    void setQuery(const QString &query);
    LibraryItemsModel *items() { return &m_items; }
    QString emptyText() const;

    Q_INVOKABLE static int columnsFor(qreal width);
    Q_INVOKABLE void refresh();

Q_SIGNALS:
    void queryChanged();
    void itemsChanged(); // what the grid shows changed

private:
    const QJsonArray &source() const;
    void catalogChanged();
    void rebuild();

    PcCatalogService *m_catalog;
    Kind m_kind;
    QString m_query;
    QStringList m_searchNames; // of source(), prepared when the catalog changes
    LibraryItemsModel m_items;
    bool m_catalogEmpty = false;
};

} // namespace velstrom
