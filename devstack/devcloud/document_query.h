#pragma once

#include "document_store.h"
#include "http_types.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace velstrom::devcloud {

// A structuredQuery: filters, order, offset, limit and projection, evaluated
// over the documents of one collection.
class DocumentQuery {
public:
    struct Order {
        QStringList path; // {"__name__"} orders by document name
        bool descending = false;
    };

    static std::optional<HttpServerResponse> parse(const QJsonObject &structuredQuery, DocumentQuery *out);
    // "a desc, b" as the list call's orderBy parameter.
    static std::optional<QList<Order>> parseOrderBy(const QString &text);

    QString collectionId() const { return m_collectionId; }
    bool allDescendants() const { return m_allDescendants; }
    bool hasProjection() const { return m_hasProjection; }
    QList<QStringList> projection() const { return m_projection; }
    const QJsonObject &where() const { return m_where; }
    const QList<Order> &orders() const { return m_orders; }

    void setOrders(QList<Order> orders) { m_orders = std::move(orders); }
    // Filters, sorts (explicit order, then by name) and cuts.
    QList<StoredDocument> run(QList<StoredDocument> documents, const QString &namePrefix) const;

private:
    bool matches(const QJsonObject &filter, const StoredDocument &document, const QString &namePrefix) const;

    QString m_collectionId;
    bool m_allDescendants = false;
    QJsonObject m_where;
    QList<Order> m_orders;
    int m_offset = 0;
    int m_limit = -1;
    bool m_hasProjection = false;
    QList<QStringList> m_projection;
};

} // namespace velstrom::devcloud
