/*
 * Turns a structured query, received as JSON, into a DocumentQuery and evaluates it in memory over
 * documents the caller has already loaded. Parsing checks the filter tree and stores it with
 * normalized operands; matching has no way to report an error and relies on that earlier check. A
 * run filters first, drops documents that lack an ordered field, sorts the rest, and only then
 * cuts by offset and limit. The collection, the descendants flag and the projection are only
 * recorded here, so the caller has to load the right documents and trim their fields itself.
 */
#include "document_query.h"

#include "firestore_values.h"
#include "rpc_error.h"

#include <QJsonArray>

#include <algorithm>

namespace velstrom::devcloud {

namespace {
// An operator listed here also needs a branch in matches(). The last return there handles
// GREATER_THAN_OR_EQUAL without naming it, so a new entry with no branch would silently behave
// like that one.
const QStringList kComparisonOps = {QStringLiteral("LESS_THAN"), QStringLiteral("LESS_THAN_OR_EQUAL"),
    QStringLiteral("GREATER_THAN"), QStringLiteral("GREATER_THAN_OR_EQUAL"), QStringLiteral("EQUAL"),
    QStringLiteral("NOT_EQUAL"), QStringLiteral("ARRAY_CONTAINS"), QStringLiteral("IN"),
    QStringLiteral("ARRAY_CONTAINS_ANY"), QStringLiteral("NOT_IN")};
// The same rule holds here: matches() tests for the first three by name or for IS_NOT_NULL, and
// treats what is left as IS_NOT_NAN.
const QStringList kUnaryOps = {
    QStringLiteral("IS_NAN"), QStringLiteral("IS_NULL"), QStringLiteral("IS_NOT_NAN"), QStringLiteral("IS_NOT_NULL")};

// Reads a non-negative integer in the shapes a JSON client may send: 5, "5" or {"value": 5} all
// give 5. Negative numbers, fractions such as 1.5 and other types give nullopt, which parse()
// reports as an invalid value.
std::optional<int> readInt(const QJsonValue &value)
{
    if (value.isDouble() && value.toDouble() >= 0 && value.toDouble() == static_cast<int>(value.toDouble()))
        return static_cast<int>(value.toDouble());
    // The wrapped form recurses, so the inner value may itself be a number or a string.
    if (value.isObject())
        return readInt(value.toObject().value(QStringLiteral("value")));
    if (value.isString()) {
        bool ok = false;
        const int number = value.toString().toInt(&ok);
        if (ok && number >= 0)
            return number;
    }
    return std::nullopt;
}

// A missing or wrongly typed level turns into an empty string instead of failing, so
// parseFieldPath alone decides whether the path is acceptable.
std::optional<QStringList> fieldOf(const QJsonObject &object)
{
    return values::parseFieldPath(
        object.value(QStringLiteral("field")).toObject().value(QStringLiteral("fieldPath")).toString());
}

// Validates a filter tree and normalizes its values in place.
std::optional<QString> checkFilter(QJsonObject &filter)
{
    if (filter.contains(QStringLiteral("compositeFilter"))) {
        // Qt's JSON objects are values, so this is a copy. Changes to it reach the caller's filter
        // only through the inserts below.
        QJsonObject composite = filter.value(QStringLiteral("compositeFilter")).toObject();
        const QString op = composite.value(QStringLiteral("op")).toString();
        if (op != QStringLiteral("AND") && op != QStringLiteral("OR"))
            return QStringLiteral("Invalid compositeFilter op: %1").arg(op);
        // The children are collected into a new array because each one is normalized in its own
        // copy. The first error ends the walk and leaves this node as it was.
        QJsonArray filters;
        for (const QJsonValue &child : composite.value(QStringLiteral("filters")).toArray()) {
            QJsonObject inner = child.toObject();
            if (auto error = checkFilter(inner))
                return error;
            filters.append(inner);
        }
        composite.insert(QStringLiteral("filters"), filters);
        filter.insert(QStringLiteral("compositeFilter"), composite);
        return std::nullopt;
    }
    if (filter.contains(QStringLiteral("fieldFilter"))) {
        QJsonObject field = filter.value(QStringLiteral("fieldFilter")).toObject();
        if (!fieldOf(field))
            return QStringLiteral("Invalid field path in fieldFilter");
        const QString op = field.value(QStringLiteral("op")).toString();
        if (!kComparisonOps.contains(op))
            return QStringLiteral("Invalid fieldFilter op: %1").arg(op);
        // The operand is replaced by its normalized form, so matches() can hand it straight to
        // values::compare.
        QJsonObject value;
        if (auto error
            = values::normalize(field.value(QStringLiteral("value")), QStringLiteral("fieldFilter.value"), &value))
            return error;
        const bool needsArray = op == QStringLiteral("IN") || op == QStringLiteral("NOT_IN")
            || op == QStringLiteral("ARRAY_CONTAINS_ANY");
        // Ten elements pass and eleven are rejected. An empty array passes too: IN then matches
        // nothing, while NOT_IN accepts any present value that is not null.
        if (needsArray
            && (!values::isArray(value)
                || value.value(QStringLiteral("arrayValue")).toObject().value(QStringLiteral("values")).toArray().size()
                    > 10))
            return QStringLiteral("'%1' takes an array of at most 10 values").arg(op);
        field.insert(QStringLiteral("value"), value);
        filter.insert(QStringLiteral("fieldFilter"), field);
        return std::nullopt;
    }
    // A unary filter has no operand, so there is nothing to normalize or write back.
    if (filter.contains(QStringLiteral("unaryFilter"))) {
        const QJsonObject unary = filter.value(QStringLiteral("unaryFilter")).toObject();
        if (!kUnaryOps.contains(unary.value(QStringLiteral("op")).toString()) || !fieldOf(unary))
            return QStringLiteral("Invalid unaryFilter");
        return std::nullopt;
    }
    return QStringLiteral("A filter needs a compositeFilter, fieldFilter or unaryFilter");
}

// Resolves a path for filters and ordering alike. "__name__" is not a stored field, so its value
// is built as a reference from the prefix and the document's path, and is therefore present for
// every document.
std::optional<QJsonObject> valueOf(const StoredDocument &document, const QStringList &path, const QString &namePrefix)
{
    if (path == QStringList {QStringLiteral("__name__")})
        return values::reference(namePrefix + document.path);
    return values::get(document.fields, path);
}

// Anything that is not an array value yields an empty array. This is why the array operators need
// no type check: on a string field they simply find nothing.
QJsonArray arrayItems(const QJsonObject &value)
{
    return value.value(QStringLiteral("arrayValue")).toObject().value(QStringLiteral("values")).toArray();
}

// Equality is decided by values::compare, as for EQUAL, and not by comparing the JSON objects, so
// membership and EQUAL agree on what counts as the same value.
bool arrayHas(const QJsonArray &items, const QJsonObject &needle)
{
    return std::any_of(items.begin(), items.end(),
        [&](const QJsonValue &item) { return values::compare(item.toObject(), needle) == 0; });
}
} // namespace

// "a desc, b" becomes a descending followed by b ascending. Blank text gives an empty list, which
// is valid and differs from the nullopt returned for bad syntax.
std::optional<QList<DocumentQuery::Order>> DocumentQuery::parseOrderBy(const QString &text)
{
    QList<Order> orders;
    // Empty parts are skipped, so "a,,b" reads like "a,b". A part made only of spaces is not empty
    // at this point, however, and is rejected below for having no words.
    for (const QString &part : text.split(u',', Qt::SkipEmptyParts)) {
        const QStringList words = part.trimmed().split(u' ', Qt::SkipEmptyParts);
        if (words.isEmpty() || words.size() > 2)
            return std::nullopt;
        const auto path = values::parseFieldPath(words.first());
        if (!path)
            return std::nullopt;
        // value(1) gives an empty string when there is no second word, which means ascending.
        // Lowercasing lets "DESC" through as well.
        const QString direction = words.value(1).toLower();
        if (!direction.isEmpty() && direction != QStringLiteral("asc") && direction != QStringLiteral("desc"))
            return std::nullopt;
        orders.append({*path, direction == QStringLiteral("desc")});
    }
    return orders;
}

// Returns nullopt on success and a finished error response otherwise. Orders and projection paths
// are appended, so out should be a fresh object, and after an error it may be partly filled and
// should be discarded.
std::optional<HttpServerResponse> DocumentQuery::parse(const QJsonObject &query, DocumentQuery *out)
{
    const QJsonArray from = query.value(QStringLiteral("from")).toArray();
    if (from.size() != 1 || from.first().toObject().value(QStringLiteral("collectionId")).toString().isEmpty())
        return invalidArgument(QStringLiteral("A query needs exactly one 'from' collection"));
    out->m_collectionId = from.first().toObject().value(QStringLiteral("collectionId")).toString();
    out->m_allDescendants = from.first().toObject().value(QStringLiteral("allDescendants")).toBool();
    // Cursors are refused because ignoring them would return documents outside the range that was
    // asked for.
    if (query.contains(QStringLiteral("startAt")) || query.contains(QStringLiteral("endAt")))
        return invalidArgument(QStringLiteral("Query cursors are not supported by the development cloud"));
    if (query.contains(QStringLiteral("where"))) {
        QJsonObject where = query.value(QStringLiteral("where")).toObject();
        if (auto error = checkFilter(where))
            return invalidArgument(*error);
        out->m_where = where;
    }
    // A missing direction defaults to ascending, and DIRECTION_UNSPECIFIED also ends up ascending
    // because only DESCENDING sets the flag.
    for (const QJsonValue &order : query.value(QStringLiteral("orderBy")).toArray()) {
        const QJsonObject object = order.toObject();
        const auto path = fieldOf(object);
        const QString direction = object.value(QStringLiteral("direction")).toString(QStringLiteral("ASCENDING"));
        if (!path
            || (direction != QStringLiteral("ASCENDING") && direction != QStringLiteral("DESCENDING")
                && direction != QStringLiteral("DIRECTION_UNSPECIFIED")))
            return invalidArgument(QStringLiteral("Invalid orderBy"));
        out->m_orders.append({*path, direction == QStringLiteral("DESCENDING")});
    }
    // Without a limit m_limit stays -1, meaning no cut. An explicit 0 is valid and gives an empty
    // result.
    if (query.contains(QStringLiteral("limit"))) {
        const auto limit = readInt(query.value(QStringLiteral("limit")));
        if (!limit)
            return invalidArgument(QStringLiteral("Invalid value at 'structured_query.limit' (TYPE_INT32)"));
        out->m_limit = *limit;
    }
    if (query.contains(QStringLiteral("offset"))) {
        const auto offset = readInt(query.value(QStringLiteral("offset")));
        if (!offset)
            return invalidArgument(QStringLiteral("Invalid value at 'structured_query.offset' (TYPE_INT32)"));
        out->m_offset = *offset;
    }
    // The flag is kept apart from the list because a projection can be present yet name no fields.
    // Selecting only "__name__" leaves the list empty with the flag set, which is not the same as
    // having no select at all.
    if (query.contains(QStringLiteral("select"))) {
        out->m_hasProjection = true;
        for (const QJsonValue &field :
            query.value(QStringLiteral("select")).toObject().value(QStringLiteral("fields")).toArray()) {
            const auto path = values::parseFieldPath(field.toObject().value(QStringLiteral("fieldPath")).toString());
            if (!path)
                return invalidArgument(QStringLiteral("Invalid field path in select"));
            if (*path != QStringList {QStringLiteral("__name__")})
                out->m_projection.append(*path);
        }
    }
    return std::nullopt;
}

// Evaluates one node of the filter tree and recurses into composites. The name prefix is passed
// along so that filters on "__name__" compare full document names.
bool DocumentQuery::matches(const QJsonObject &filter, const StoredDocument &document, const QString &namePrefix) const
{
    if (filter.contains(QStringLiteral("compositeFilter"))) {
        const QJsonObject composite = filter.value(QStringLiteral("compositeFilter")).toObject();
        const QJsonArray filters = composite.value(QStringLiteral("filters")).toArray();
        const auto test = [&](const QJsonValue &child) { return matches(child.toObject(), document, namePrefix); };
        // With no children, OR matches no document and AND matches every document, as any_of and
        // all_of do on an empty range.
        if (composite.value(QStringLiteral("op")).toString() == QStringLiteral("OR"))
            return std::any_of(filters.begin(), filters.end(), test);
        return std::all_of(filters.begin(), filters.end(), test);
    }
    if (filter.contains(QStringLiteral("unaryFilter"))) {
        const QJsonObject unary = filter.value(QStringLiteral("unaryFilter")).toObject();
        const auto value = valueOf(document, *fieldOf(unary), namePrefix);
        // A missing field fails every unary operator, IS_NOT_NULL included: absent is not treated
        // as null.
        if (!value)
            return false;
        const QString op = unary.value(QStringLiteral("op")).toString();
        const bool isNull = value->contains(QStringLiteral("nullValue"));
        if (op == QStringLiteral("IS_NULL"))
            return isNull;
        if (op == QStringLiteral("IS_NOT_NULL"))
            return !isNull;
        if (op == QStringLiteral("IS_NAN"))
            return values::isNaN(*value);
        // What remains is IS_NOT_NAN, which holds only for numbers. A string or a null value does
        // not match.
        return values::isNumber(*value) && !values::isNaN(*value);
    }
    const QJsonObject field = filter.value(QStringLiteral("fieldFilter")).toObject();
    const auto value = valueOf(document, *fieldOf(field), namePrefix);
    // A missing field also fails the negative operators, so NOT_EQUAL and NOT_IN do not return
    // documents without the field.
    if (!value)
        return false;
    const QString op = field.value(QStringLiteral("op")).toString();
    const QJsonObject operand = field.value(QStringLiteral("value")).toObject();
    if (op == QStringLiteral("ARRAY_CONTAINS"))
        return arrayHas(arrayItems(*value), operand);
    if (op == QStringLiteral("ARRAY_CONTAINS_ANY")) {
        const QJsonArray items = arrayItems(*value);
        const QJsonArray wanted = arrayItems(operand);
        return std::any_of(
            wanted.begin(), wanted.end(), [&](const QJsonValue &w) { return arrayHas(items, w.toObject()); });
    }
    // The roles are swapped compared with ARRAY_CONTAINS: here the operand is the list and the
    // document's value is what is looked for.
    if (op == QStringLiteral("IN"))
        return arrayHas(arrayItems(operand), *value);
    // Null is excluded explicitly, because otherwise a null field would match whenever the list
    // holds no null.
    if (op == QStringLiteral("NOT_IN"))
        return !value->contains(QStringLiteral("nullValue")) && !arrayHas(arrayItems(operand), *value);
    const int c = values::compare(*value, operand);
    if (op == QStringLiteral("EQUAL"))
        return c == 0;
    if (op == QStringLiteral("NOT_EQUAL"))
        return c != 0 && !value->contains(QStringLiteral("nullValue"));
    // Range comparisons only hold between values of the same type.
    const bool sameType = (values::isNumber(*value) && values::isNumber(operand)) || value->keys() == operand.keys();
    // The numeric test lets an integer be compared with a double although their type keys differ.
    // Other values need the same key, so a string is never less than or greater than a number,
    // even though compare() gives them an order for sorting.
    if (!sameType)
        return false;
    if (op == QStringLiteral("LESS_THAN"))
        return c < 0;
    if (op == QStringLiteral("LESS_THAN_OR_EQUAL"))
        return c <= 0;
    if (op == QStringLiteral("GREATER_THAN"))
        return c > 0;
    return c >= 0;
}

// Expects the documents of the queried collection. The order of the steps matters: cutting before
// the sort would return an arbitrary page.
QList<StoredDocument> DocumentQuery::run(QList<StoredDocument> documents, const QString &namePrefix) const
{
    QList<StoredDocument> kept;
    for (const StoredDocument &document : documents) {
        if (!m_where.isEmpty() && !matches(m_where, document, namePrefix))
            continue;
        // A document without an ordered field is not in the results.
        const bool hasAll = std::all_of(m_orders.begin(), m_orders.end(),
            [&](const Order &order) { return valueOf(document, order.path, namePrefix).has_value(); });
        if (hasAll)
            kept.append(document);
    }
    // A copy is extended because the method is const, and a second run must not find an extra
    // order in the member.
    QList<Order> orders = m_orders;
    const bool byName = std::any_of(orders.begin(), orders.end(),
        [](const Order &o) { return o.path == QStringList {QStringLiteral("__name__")}; });
    // The name breaks ties, so that pages cut by offset and limit stay consistent. It takes the
    // direction of the last order: "a desc" is followed by name descending, while no order at all
    // means name ascending.
    if (!byName)
        orders.append({{QStringLiteral("__name__")}, !orders.isEmpty() && orders.last().descending});
    // The values can be dereferenced because documents lacking an ordered field were left out
    // above. The first order that differs decides, and full equality returns false, as a sort
    // comparator must.
    std::stable_sort(kept.begin(), kept.end(), [&](const StoredDocument &a, const StoredDocument &b) {
        for (const Order &order : orders) {
            const int c = values::compare(*valueOf(a, order.path, namePrefix), *valueOf(b, order.path, namePrefix));
            if (c != 0)
                return order.descending ? c > 0 : c < 0;
        }
        return false;
    });
    // The offset is clamped to the number of documents, so 5 of 3 gives an empty list. With five
    // documents, offset 1 and limit 2 return the second and third.
    kept = kept.mid(qMin<qsizetype>(m_offset, kept.size()));
    if (m_limit >= 0)
        kept = kept.mid(0, m_limit);
    return kept;
}

} // namespace velstrom::devcloud
