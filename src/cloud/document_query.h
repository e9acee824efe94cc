#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariant>

namespace velstrom {

// A query over one collection: field filters (joined with AND), ordering and
// a limit. Field names may be dotted paths into maps.
struct DocumentQuery {
    enum class Op {
        Equal,
        NotEqual,
        LessThan,
        LessThanOrEqual,
        GreaterThan,
        GreaterThanOrEqual,
        ArrayContains,
        In,
        ArrayContainsAny,
        NotIn,
    };
    struct Filter {
        QString field;
        Op op = Op::Equal;
        QVariant value;
    };
    struct Order {
        QString field;
        bool descending = false;
    };

    QString collectionPath; // e.g. "users/u1/devices" or "transferSessions"
    QList<Filter> filters;
    QList<Order> orderBy;
    int limit = 0; // 0: no limit

    explicit DocumentQuery(QString collection = {})
        : collectionPath(std::move(collection))
    {
    }
    DocumentQuery &where(QString field, Op op, QVariant value);
    DocumentQuery &whereEqual(QString field, QVariant value)
    {
        return where(std::move(field), Op::Equal, std::move(value));
    }
    DocumentQuery &orderedBy(QString field, bool descending = false);
    DocumentQuery &limitedTo(int count);

    // IN, NOT_IN and ARRAY_CONTAINS_ANY take a list of 1 to this many values.
    static constexpr int maxListValues = 10;

    // The structuredQuery body for the collection id `collectionId`. Throws
    // CloudError("invalid-argument") for a query the service refuses: empty
    // or reserved field names, a list operator without a list or with too
    // many values, inequalities on two fields, or an order that does not
    // start with the inequality field. With no order given, the inequality
    // field is ordered first, as the service reads it.
    QJsonObject structuredQuery(const QString &collectionId) const;

private:
    QList<Order> checkedOrders() const;
};

} // namespace velstrom
