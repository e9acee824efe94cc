#include "cloud/document_query.h"

#include "cloud/firestore_value.h"

#include <QJsonArray>

namespace velstrom {

namespace {

QString opName(DocumentQuery::Op op)
{
    switch (op) {
    case DocumentQuery::Op::Equal:
        return QStringLiteral("EQUAL");
    case DocumentQuery::Op::NotEqual:
        return QStringLiteral("NOT_EQUAL");
    case DocumentQuery::Op::LessThan:
        return QStringLiteral("LESS_THAN");
    case DocumentQuery::Op::LessThanOrEqual:
        return QStringLiteral("LESS_THAN_OR_EQUAL");
    case DocumentQuery::Op::GreaterThan:
        return QStringLiteral("GREATER_THAN");
    case DocumentQuery::Op::GreaterThanOrEqual:
        return QStringLiteral("GREATER_THAN_OR_EQUAL");
    case DocumentQuery::Op::ArrayContains:
        return QStringLiteral("ARRAY_CONTAINS");
    case DocumentQuery::Op::In:
        return QStringLiteral("IN");
    case DocumentQuery::Op::ArrayContainsAny:
        return QStringLiteral("ARRAY_CONTAINS_ANY");
    case DocumentQuery::Op::NotIn:
        return QStringLiteral("NOT_IN");
    }
    return QStringLiteral("EQUAL");
}

QJsonObject fieldReference(const QString &dotted)
{
    return {{QStringLiteral("fieldPath"), FirestoreValue::fieldPath(dotted.split(u'.'))}};
}

} // namespace

DocumentQuery &DocumentQuery::where(QString field, Op op, QVariant value)
{
    filters.append({std::move(field), op, std::move(value)});
    return *this;
}

DocumentQuery &DocumentQuery::orderedBy(QString field, bool descending)
{
    orderBy.append({std::move(field), descending});
    return *this;
}

DocumentQuery &DocumentQuery::limitedTo(int count)
{
    limit = count;
    return *this;
}

QJsonObject DocumentQuery::structuredQuery(const QString &collectionId) const
{
    QJsonObject query {{QStringLiteral("from"),
        QJsonArray {
            QJsonObject {{QStringLiteral("collectionId"), collectionId}, {QStringLiteral("allDescendants"), false}}}}};
    QJsonArray fieldFilters;
    for (const Filter &filter : filters) {
        fieldFilters.append(QJsonObject {{QStringLiteral("fieldFilter"),
            QJsonObject {{QStringLiteral("field"), fieldReference(filter.field)},
                {QStringLiteral("op"), opName(filter.op)},
                {QStringLiteral("value"), FirestoreValue::encode(filter.value)}}}});
    }
    if (fieldFilters.size() == 1) {
        query.insert(QStringLiteral("where"), fieldFilters.first());
    } else if (fieldFilters.size() > 1) {
        query.insert(QStringLiteral("where"),
            QJsonObject {{QStringLiteral("compositeFilter"),
                QJsonObject {
                    {QStringLiteral("op"), QStringLiteral("AND")}, {QStringLiteral("filters"), fieldFilters}}}});
    }
    if (!orderBy.isEmpty()) {
        QJsonArray orders;
        for (const Order &order : orderBy) {
            orders.append(QJsonObject {{QStringLiteral("field"), fieldReference(order.field)},
                {QStringLiteral("direction"),
                    order.descending ? QStringLiteral("DESCENDING") : QStringLiteral("ASCENDING")}});
        }
        query.insert(QStringLiteral("orderBy"), orders);
    }
    if (limit > 0)
        query.insert(QStringLiteral("limit"), limit);
    return query;
}

} // namespace velstrom
