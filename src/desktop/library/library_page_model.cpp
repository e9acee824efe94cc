/*
 * Joins a catalog service, a search text and the grid's item model into one page. A catalog signal
 * prepares the search names again and rebuilds; a new query only rebuilds, using the names already
 * prepared. Positions from the filter therefore fit the source as long as the service signals each
 * list change.
 */
#include "desktop/library/library_page_model.h"

#include "agent/pc_catalog_service.h"
#include "desktop/library/library_filter.h"

#include <QJsonObject>

namespace velstrom {

LibraryPageModel::LibraryPageModel(PcCatalogService *catalog, Kind kind, QObject *parent)
    : QObject(parent)
    , m_catalog(catalog)
    , m_kind(kind)
    , m_items(this)
{
    connect(m_catalog, kind == Kind::Games ? &PcCatalogService::gamesChanged : &PcCatalogService::appsChanged, this,
        &LibraryPageModel::catalogChanged);
    // Fills the page from what the service already holds, without waiting for its first signal.
    catalogChanged();
}

const QJsonArray &LibraryPageModel::source() const
{
    return m_kind == Kind::Games ? m_catalog->games() : m_catalog->apps();
}

void LibraryPageModel::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    Q_EMIT queryChanged();
    rebuild();
}

void LibraryPageModel::catalogChanged()
{
    m_searchNames = LibraryFilter::searchNames(source());
    rebuild();
}

void LibraryPageModel::rebuild()
{
    const QJsonArray &items = source();
    // A catalog poll that brings the same list leaves the grid (and the window) alone.
    const bool shownChanged = m_items.show(items, LibraryFilter::matching(m_searchNames, m_query));
    const bool catalogEmpty = items.isEmpty();
    // The empty text depends on whether the catalog is empty, not only on the rows. If a query
    // matches nothing and the catalog drops from 10 entries to 0, the grid stays the same but the
    // text must still be read again.
    if (!shownChanged && catalogEmpty == m_catalogEmpty)
        return;
    m_catalogEmpty = catalogEmpty;
    Q_EMIT itemsChanged();
}

QString LibraryPageModel::emptyText() const
{
    const bool catalogEmpty = source().isEmpty();
    if (m_kind == Kind::Games)
        return catalogEmpty ? QStringLiteral("No games found — is the PC agent running? Open Settings → Restart "
                                             "agent, then pull to refresh Library.")
                            : QStringLiteral("No games found");
    return catalogEmpty ? QStringLiteral("Use apps on this PC — they'll appear here and on your phone")
                        : QStringLiteral("No apps found");
}

int LibraryPageModel::columnsFor(qreal width)
{
    return LibraryFilter::columnsFor(width);
}

void LibraryPageModel::refresh()
{
    // The outcome is not used here; the page reacts to the change signal connected in the
    // constructor.
    m_catalog->refresh(true).then([] {});
}

} // namespace velstrom
