/*
 * Collects filters, orders and a limit through chainable setters and turns them into the JSON body
 * of a structured query. The setters store what they are given; checking waits until
 * structuredQuery() runs, so a bad combination throws there and not where it was added.
 * checkedOrders() both validates the filters and works out the final sort order, which is why its
 * result, not orderBy, is what gets sent.
 */
#include "cloud/document_query.h"

#include "cloud/cloud_error.h"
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
    // Reached only for a value outside the cases above. A new Op needs its own case, or it would
    // be sent as EQUAL.
    return QStringLiteral("EQUAL");
}

QJsonObject fieldReference(const QString &dotted)
{
    // Taken before the split, so this name skips both checkFieldName() and the path building.
    if (dotted == u"__name__")
        return {{QStringLiteral("fieldPath"), dotted}}; // the document's own name
    // A dot always separates levels: "address.city" is the field city inside the map address. A
    // field whose own name contains a dot cannot be expressed this way.
    const QStringList segments = dotted.split(u'.');
    for (const QString &segment : segments)
        FirestoreValue::checkFieldName(segment);
    return {{QStringLiteral("fieldPath"), FirestoreValue::fieldPath(segments)}};
}

[[noreturn]] void refuse(const QString &why)
{
    // The error carries HTTP status 0, as nothing was sent, and its code is not among the
    // transient ones, so it does not ask for a retry.
    throw CloudError(QStringLiteral("invalid-argument"), QStringLiteral("Invalid query: ") + why);
}

bool isInequality(DocumentQuery::Op op)
{
    // NotEqual and NotIn count as well, so they fall under the single-field rule and force the
    // leading sort order just as a range does.
    switch (op) {
    case DocumentQuery::Op::NotEqual:
    case DocumentQuery::Op::LessThan:
    case DocumentQuery::Op::LessThanOrEqual:
    case DocumentQuery::Op::GreaterThan:
    case DocumentQuery::Op::GreaterThanOrEqual:
    case DocumentQuery::Op::NotIn:
        return true;
    default:
        return false;
    }
}

bool takesList(DocumentQuery::Op op)
{
    return op == DocumentQuery::Op::In || op == DocumentQuery::Op::NotIn || op == DocumentQuery::Op::ArrayContainsAny;
}

bool isList(const QVariant &value)
{
    // Only these two exact types pass. A QVariant holding a QList<int>, for instance, is refused
    // even though it is a list in C++ terms.
    const int type = value.metaType().id();
    return type == QMetaType::QVariantList || type == QMetaType::QStringList;
}

} // namespace

// The rules the service enforces, checked before sending so a bad query
// fails at once with a reason instead of a bare refusal.
QList<DocumentQuery::Order> DocumentQuery::checkedOrders() const
{
    // Holds the one field that inequality filters may use, empty until the first is met. With age
    // > 3 and age < 9 it stays "age"; a further name != "x" is refused.
    QString inequalityField;
    int notIn = 0;
    for (const Filter &filter : filters) {
        if (takesList(filter.op)) {
            if (!isList(filter.value) || filter.value.toList().isEmpty())
                refuse(QStringLiteral("'%1' needs a non-empty list").arg(opName(filter.op)));
            // A list of exactly maxListValues entries still passes.
            if (filter.value.toList().size() > maxListValues)
                refuse(QStringLiteral("'%1' takes at most %2 values").arg(opName(filter.op)).arg(maxListValues));
        }
        // The count rises only for NotIn, because && stops early for other operators. Two NotIn
        // filters on the same field would pass the single-field check below, so they need this
        // one.
        if (filter.op == Op::NotIn && ++notIn > 1)
            refuse(QStringLiteral("at most one NOT_IN filter"));
        if (!isInequality(filter.op))
            continue;
        if (!inequalityField.isEmpty() && inequalityField != filter.field)
            refuse(QStringLiteral("inequality filters on \"%1\" and \"%2\"; all must be on one field")
                       .arg(inequalityField, filter.field));
        inequalityField = filter.field;
    }
    // Works on a copy, so an implied order never reaches orderBy and building the same query twice
    // gives the same result.
    QList<Order> orders = orderBy;
    if (!inequalityField.isEmpty()) {
        // Results are read in the order of the ranged field, so it leads.
        if (orders.isEmpty())
            orders.append({inequalityField, false});
        else if (orders.first().field != inequalityField)
            refuse(QStringLiteral("the inequality field \"%1\" must be ordered first, not \"%2\"")
                       .arg(inequalityField, orders.first().field));
    }
    return orders;
}

DocumentQuery &DocumentQuery::where(QString field, Op op, QVariant value)
{
    // Each call adds a condition, and all of them must hold. Two calls on one field make a range.
    filters.append({std::move(field), op, std::move(value)});
    return *this;
}

DocumentQuery &DocumentQuery::orderedBy(QString field, bool descending)
{
    // The order of calls is the sort precedence; with an inequality filter, its field has to come
    // first.
    orderBy.append({std::move(field), descending});
    return *this;
}

DocumentQuery &DocumentQuery::limitedTo(int count)
{
    // Replaces an earlier limit. 0 means no limit, and a negative count is refused only when the
    // query is built.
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
    // No filter leaves "where" out, one is sent bare, and two or more are wrapped in a single AND.
    if (fieldFilters.size() == 1) {
        query.insert(QStringLiteral("where"), fieldFilters.first());
    } else if (fieldFilters.size() > 1) {
        query.insert(QStringLiteral("where"),
            QJsonObject {{QStringLiteral("compositeFilter"),
                QJsonObject {
                    {QStringLiteral("op"), QStringLiteral("AND")}, {QStringLiteral("filters"), fieldFilters}}}});
    }
    // An inequality on "age" without any orderedBy() call is sent with an explicit ascending order
    // on "age".
    const QList<Order> ordered = checkedOrders();
    if (!ordered.isEmpty()) {
        QJsonArray orders;
        for (const Order &order : ordered) {
            orders.append(QJsonObject {{QStringLiteral("field"), fieldReference(order.field)},
                {QStringLiteral("direction"),
                    order.descending ? QStringLiteral("DESCENDING") : QStringLiteral("ASCENDING")}});
        }
        query.insert(QStringLiteral("orderBy"), orders);
    }
    if (limit < 0)
        refuse(QStringLiteral("a negative limit"));
    if (limit > 0)
        query.insert(QStringLiteral("limit"), limit);
    return query;
}

} // namespace velstrom
