/*
 * Works out whether a query could run on the registered composite indexes and, if not, describes
 * the one it lacks. add() turns JSON entries into m_indexes; missingIndex() flattens the query's
 * filter tree into a Shape, builds the index the query needs and tests the stored ones against it
 * with serves(). A needed index has its equality fields at the head and its ordered fields at the
 * tail, and serves() compares the two parts by different rules. Paths are joined with dots
 * throughout, so they compare as plain strings.
 */
#include "index_catalog.h"

#include "firestore_values.h"

#include <QJsonArray>

#include <algorithm>

namespace velstrom::devcloud {

namespace {

const QStringList kEqualityOps = {QStringLiteral("EQUAL"), QStringLiteral("IN")};
const QStringList kContainsOps = {QStringLiteral("ARRAY_CONTAINS"), QStringLiteral("ARRAY_CONTAINS_ANY")};
// NOT_EQUAL and NOT_IN count as ranges, so their field goes to the ordered tail of the needed
// index and not among the equalities.
const QStringList kRangeOps
    = {QStringLiteral("LESS_THAN"), QStringLiteral("LESS_THAN_OR_EQUAL"), QStringLiteral("GREATER_THAN"),
        QStringLiteral("GREATER_THAN_OR_EQUAL"), QStringLiteral("NOT_EQUAL"), QStringLiteral("NOT_IN")};

// Takes unary and field filters alike, since both keep the path under field.fieldPath. A path that
// does not parse gives a null string.
QString pathOf(const QJsonObject &filter)
{
    const auto path = values::parseFieldPath(
        filter.value(QStringLiteral("field")).toObject().value(QStringLiteral("fieldPath")).toString());
    return path ? path->join(u'.') : QString();
}

// A filter tree with its nesting dropped. A path may occur twice in a list: a >= 1 and a < 9 put a
// in ranges two times, and missingIndex() skips the repeat.
struct Shape {
    QList<QPair<QString, bool>> equalities; // path, array-contains
    QStringList ranges;
    bool disjunction = false;
};

void collect(const QJsonObject &filter, Shape *shape)
{
    if (filter.contains(QStringLiteral("compositeFilter"))) {
        const QJsonObject composite = filter.value(QStringLiteral("compositeFilter")).toObject();
        // One OR at whatever depth marks the whole query, and nothing clears the flag again.
        if (composite.value(QStringLiteral("op")).toString() == QStringLiteral("OR"))
            shape->disjunction = true;
        for (const QJsonValue &child : composite.value(QStringLiteral("filters")).toArray())
            collect(child.toObject(), shape);
        return;
    }
    if (filter.contains(QStringLiteral("unaryFilter"))) {
        const QJsonObject unary = filter.value(QStringLiteral("unaryFilter")).toObject();
        const QString op = unary.value(QStringLiteral("op")).toString();
        // IS_NOT_NULL and IS_NOT_NAN leave out one value and so act like NOT_EQUAL, a range;
        // IS_NULL and IS_NAN pin one value and act like EQUAL.
        if (op.startsWith(QStringLiteral("IS_NOT")))
            shape->ranges.append(pathOf(unary));
        else
            shape->equalities.append({pathOf(unary), false});
        return;
    }
    const QJsonObject field = filter.value(QStringLiteral("fieldFilter")).toObject();
    const QString op = field.value(QStringLiteral("op")).toString();
    if (kRangeOps.contains(op))
        shape->ranges.append(pathOf(field));
    else
        shape->equalities.append({pathOf(field), kContainsOps.contains(op)});
}

} // namespace

std::optional<QString> IndexCatalog::add(const QJsonObject &json)
{
    // Built as a local and appended after the last check, so a refused entry leaves m_indexes as
    // it was.
    Index index;
    index.collectionGroup = json.value(QStringLiteral("collectionGroup")).toString();
    if (index.collectionGroup.isEmpty())
        return QStringLiteral("collectionGroup is required");
    // A missing queryScope, or one that is not a string, falls back to COLLECTION.
    const QString scope = json.value(QStringLiteral("queryScope")).toString(QStringLiteral("COLLECTION"));
    if (scope != QStringLiteral("COLLECTION") && scope != QStringLiteral("COLLECTION_GROUP"))
        return QStringLiteral("queryScope must be COLLECTION or COLLECTION_GROUP");
    index.collectionGroupScope = scope == QStringLiteral("COLLECTION_GROUP");
    for (const QJsonValue &value : json.value(QStringLiteral("fields")).toArray()) {
        const QJsonObject field = value.toObject();
        const auto path = values::parseFieldPath(field.value(QStringLiteral("fieldPath")).toString());
        QString mode = field.value(QStringLiteral("order")).toString();
        // arrayConfig wins when an entry carries both it and an order. With neither, mode stays
        // empty and the check below refuses the field.
        if (field.value(QStringLiteral("arrayConfig")).toString() == QStringLiteral("CONTAINS"))
            mode = QStringLiteral("CONTAINS");
        if (!path
            || (mode != QStringLiteral("ASCENDING") && mode != QStringLiteral("DESCENDING")
                && mode != QStringLiteral("CONTAINS")))
            return QStringLiteral("each field needs a fieldPath and an order or arrayConfig");
        index.fields.append({path->join(u'.'), mode});
    }
    // missingIndex() returns before its lookup when one field would do, and serves() wants equal
    // field counts, so a shorter entry could not match.
    if (index.fields.size() < 2)
        return QStringLiteral("a composite index has at least two fields");
    m_indexes.append(index);
    return std::nullopt;
}

std::optional<QJsonObject> IndexCatalog::missingIndex(const DocumentQuery &query) const
{
    Shape shape;
    if (!query.where().isEmpty())
        collect(query.where(), &shape);
    if (shape.disjunction)
        return std::nullopt; // served by merging one index per branch here

    // The order the service reads in: explicit orders, led by a ranged field.
    QList<Field> ordered;
    for (const DocumentQuery::Order &order : query.orders()) {
        const QString path = order.path.join(u'.');
        // Firestore ends an index with the document name by itself, so ordering by it adds no
        // field to the needed index.
        if (path != QStringLiteral("__name__"))
            ordered.append({path, order.descending ? QStringLiteral("DESCENDING") : QStringLiteral("ASCENDING")});
    }
    // A ranged field that is already among the orders keeps its place and direction; otherwise it
    // goes in front, ascending.
    for (const QString &range : std::as_const(shape.ranges)) {
        const bool present
            = std::any_of(ordered.begin(), ordered.end(), [&](const Field &f) { return f.path == range; });
        if (!present)
            ordered.prepend({range, QStringLiteral("ASCENDING")});
    }
    Index needed;
    needed.collectionGroup = query.collectionId();
    needed.collectionGroupScope = query.allDescendants();
    for (const auto &equality : std::as_const(shape.equalities)) {
        const QString path = equality.first;
        const bool contains = equality.second;
        // A field with an equality that is also ordered stays in the tail alone. An array-contains
        // field is exempt, because its CONTAINS entry cannot provide an order.
        const bool alsoOrdered
            = std::any_of(ordered.begin(), ordered.end(), [&](const Field &f) { return f.path == path && !contains; });
        const bool listed
            = std::any_of(needed.fields.begin(), needed.fields.end(), [&](const Field &f) { return f.path == path; });
        // ASCENDING is nominal for an equality: serves() checks just whether a head field is
        // CONTAINS or not.
        if (!alsoOrdered && !listed)
            needed.fields.append({path, contains ? QStringLiteral("CONTAINS") : QStringLiteral("ASCENDING")});
    }
    // Taken before the tail is added. For a == 1, b > 5, ordered by c descending, the head is [a],
    // ordered is [b ASC, c DESC], and needed becomes [a ASC, b ASC, c DESC] with an equalityCount
    // of 1.
    const qsizetype equalityCount = needed.fields.size();
    needed.fields.append(ordered);
    // One ordered field alone, or equalities alone, need no composite index.
    if (ordered.isEmpty() || (ordered.size() == 1 && equalityCount == 0))
        return std::nullopt;
    for (const Index &index : m_indexes) {
        if (serves(index, needed, ordered.size()))
            return std::nullopt;
    }
    return toJson(needed);
}

// orderedCount is the length of the tail in needed.fields. The field counts must be equal, so an
// index with an extra field does not serve.
bool IndexCatalog::serves(const Index &index, const Index &needed, qsizetype orderedCount)
{
    if (index.collectionGroup != needed.collectionGroup || index.collectionGroupScope != needed.collectionGroupScope
        || index.fields.size() != needed.fields.size())
        return false;
    const qsizetype head = needed.fields.size() - orderedCount;
    // The equality fields in any order; the ordered tail as asked, or all reversed.
    for (qsizetype i = 0; i < head; ++i) {
        const Field &want = needed.fields.at(i);
        // Head paths in needed are distinct and both heads have the same length, so finding each
        // wanted path also rules out a stray field in the index head.
        const bool found = std::any_of(index.fields.begin(), index.fields.begin() + head, [&](const Field &f) {
            return f.path == want.path
                && (want.mode == QStringLiteral("CONTAINS")) == (f.mode == QStringLiteral("CONTAINS"));
        });
        if (!found)
            return false;
    }
    bool same = true;
    bool reversed = true;
    for (qsizetype i = head; i < needed.fields.size(); ++i) {
        const Field &want = needed.fields.at(i);
        const Field &have = index.fields.at(i);
        if (want.path != have.path || have.mode == QStringLiteral("CONTAINS"))
            return false;
        same = same && want.mode == have.mode;
        // An index can be read backwards, so a tail of [a ASC, b DESC] is served by (ASC, DESC) or
        // (DESC, ASC) but not by (ASC, ASC), which is neither the same nor fully reversed.
        reversed = reversed && want.mode != have.mode;
    }
    return same || reversed;
}

// Writes the form that add() reads, so a reported index can be registered as it stands.
QJsonObject IndexCatalog::toJson(const Index &index)
{
    QJsonArray fields;
    for (const Field &field : index.fields) {
        if (field.mode == QStringLiteral("CONTAINS"))
            fields.append(
                QJsonObject {{QStringLiteral("fieldPath"), field.path}, {QStringLiteral("arrayConfig"), field.mode}});
        else
            fields.append(
                QJsonObject {{QStringLiteral("fieldPath"), field.path}, {QStringLiteral("order"), field.mode}});
    }
    return {{QStringLiteral("collectionGroup"), index.collectionGroup},
        {QStringLiteral("queryScope"),
            index.collectionGroupScope ? QStringLiteral("COLLECTION_GROUP") : QStringLiteral("COLLECTION")},
        {QStringLiteral("fields"), fields}};
}

} // namespace velstrom::devcloud
