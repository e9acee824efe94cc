/*
 * Checks typed JSON values, rewrites them in one canonical form, orders them and edits nested
 * fields. normalize() and normalizeFields() call each other to walk arrays and maps, and hand back
 * an error text, or nullopt when the input is good. compare(), get(), set() and remove() check far
 * less and expect values of the shape normalize() writes. Field paths are split once by
 * parseFieldPath() and then passed around as segment lists. No state is kept between calls.
 */
#include "firestore_values.h"

#include "time_format.h"

#include <QJsonArray>

#include <cmath>
#include <limits>

namespace velstrom::devcloud::values {

namespace {
// The order matters: typeRank() derives the sort rank from the index, so moving an entry changes
// how documents sort.
const QStringList kTypes = {QStringLiteral("nullValue"), QStringLiteral("booleanValue"), QStringLiteral("integerValue"),
    QStringLiteral("doubleValue"), QStringLiteral("timestampValue"), QStringLiteral("stringValue"),
    QStringLiteral("bytesValue"), QStringLiteral("referenceValue"), QStringLiteral("geoPointValue"),
    QStringLiteral("arrayValue"), QStringLiteral("mapValue")};

// Besides JSON numbers only the three spellings below pass, since JSON has no literal for them; a
// numeric string such as "1.5" gives nullopt.
std::optional<double> asDouble(const QJsonValue &value)
{
    if (value.isDouble())
        return value.toDouble();
    if (value.isString()) {
        const QString text = value.toString();
        if (text == QStringLiteral("NaN"))
            return std::numeric_limits<double>::quiet_NaN();
        if (text == QStringLiteral("Infinity"))
            return std::numeric_limits<double>::infinity();
        if (text == QStringLiteral("-Infinity"))
            return -std::numeric_limits<double>::infinity();
    }
    return std::nullopt;
}

// Accepts a decimal string over the full 64-bit range, or a JSON number that is whole and below
// 2^53 in size.
std::optional<qint64> asInt64(const QJsonValue &value)
{
    if (value.isString()) {
        bool ok = false;
        const qint64 number = value.toString().toLongLong(&ok);
        if (ok)
            return number;
        return std::nullopt;
    }
    if (value.isDouble()) {
        const double d = value.toDouble();
        // From 2^53 on, neighbouring integers share one double, so the number may already have
        // been rounded; such values have to come as strings. NaN fails the floor test, because it
        // never equals itself.
        if (std::floor(d) == d && std::abs(d) < 9.007199254740992e15)
            return static_cast<qint64>(d);
    }
    return std::nullopt;
}

// Integer and double share rank 2, so the types after them move down by one: timestampValue has
// index 4 and rank 3, mapValue index 10 and rank 9. An empty object or unknown type gets -1 and
// sorts before null.
int typeRank(const QJsonObject &value)
{
    const QString type = value.keys().value(0);
    if (type == QStringLiteral("integerValue") || type == QStringLiteral("doubleValue"))
        return 2;
    const int index = static_cast<int>(kTypes.indexOf(type));
    return index <= 1 ? index : index - 1;
}

// Integers beyond 2^53 are rounded here, which is why compare() does not use this for two
// integers.
double numberOf(const QJsonObject &value)
{
    if (value.contains(QStringLiteral("integerValue")))
        return static_cast<double>(value.value(QStringLiteral("integerValue")).toString().toLongLong());
    return asDouble(value.value(QStringLiteral("doubleValue"))).value_or(0);
}

// Needs only operator<, so it serves lists and byte arrays too. Two values of which neither is
// less come out as 0, and that includes NaN against any number.
template<typename T> int cmp(const T &a, const T &b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}
} // namespace

// Writes *out only on success. insideArray is true just for the direct elements of an array.
std::optional<QString> normalize(const QJsonValue &value, const QString &where, QJsonObject *out, bool insideArray)
{
    if (!value.isObject() || value.toObject().size() != 1 || !kTypes.contains(value.toObject().keys().first()))
        return QStringLiteral("Invalid value at '%1': a Value must have exactly one known value type").arg(where);
    const QString type = value.toObject().keys().first();
    const QJsonValue inner = value.toObject().value(type);
    // The three-argument arg() fills all places in one pass, so a percent sign in a field name is
    // not taken for a placeholder.
    const auto bad = [&](const QString &expected) {
        return QStringLiteral("Invalid value at '%1.%2' (%3)").arg(where, type, expected);
    };
    QJsonValue canonical;
    if (type == QStringLiteral("nullValue")) {
        if (!inner.isNull() && inner.toString() != QStringLiteral("NULL_VALUE"))
            return bad(QStringLiteral("google.protobuf.NullValue"));
        canonical = QJsonValue::Null;
    } else if (type == QStringLiteral("booleanValue")) {
        if (!inner.isBool())
            return bad(QStringLiteral("TYPE_BOOL"));
        canonical = inner;
    } else if (type == QStringLiteral("integerValue")) {
        const auto number = asInt64(inner);
        if (!number)
            return bad(QStringLiteral("TYPE_INT64"));
        // Always a decimal string, so the number 7 and the strings "7" and "007" are all stored as
        // "7" with no loss of digits.
        canonical = QString::number(*number);
    } else if (type == QStringLiteral("doubleValue")) {
        const auto number = asDouble(inner);
        if (!number)
            return bad(QStringLiteral("TYPE_DOUBLE"));
        // Keeps the input as it came, so NaN and the infinities stay strings; numberOf() turns
        // them back into doubles.
        canonical = inner;
    } else if (type == QStringLiteral("timestampValue")) {
        const auto micros = inner.isString() ? parseRfc3339Micros(inner.toString()) : std::nullopt;
        if (!micros)
            return bad(QStringLiteral("google.protobuf.Timestamp"));
        // Parsing and formatting again gives equal instants the same text, whatever offset they
        // were written with.
        canonical = formatRfc3339Micros(*micros, 0);
    } else if (type == QStringLiteral("stringValue")) {
        if (!inner.isString())
            return bad(QStringLiteral("TYPE_STRING"));
        canonical = inner;
    } else if (type == QStringLiteral("bytesValue")) {
        const auto decoded
            = QByteArray::fromBase64Encoding(inner.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        // Standard base64 is tried first and the URL alphabet second; both are stored in the
        // standard alphabet. "-_8=" fails the first decoder, passes the second and is stored as
        // "+/8=".
        if (!inner.isString() || !decoded) {
            const auto url = QByteArray::fromBase64Encoding(
                inner.toString().toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
            if (!inner.isString() || !url)
                return bad(QStringLiteral("TYPE_BYTES"));
            canonical = QString::fromLatin1(url.decoded.toBase64());
        } else {
            canonical = QString::fromLatin1(decoded.decoded.toBase64());
        }
    } else if (type == QStringLiteral("referenceValue")) {
        const QStringList parts = inner.toString().split(u'/');
        // A document name has an odd number of parts, at least 7, as in
        // "projects/p/databases/d/documents/c/id". Eight parts would end on a collection, and an
        // empty part means a doubled, leading or trailing slash.
        if (!inner.isString() || parts.size() < 7 || parts.value(0) != QStringLiteral("projects")
            || parts.value(2) != QStringLiteral("databases") || parts.value(4) != QStringLiteral("documents")
            || parts.size() % 2 == 0 || parts.contains(QString()))
            return bad(QStringLiteral("a document name"));
        canonical = inner;
    } else if (type == QStringLiteral("geoPointValue")) {
        const QJsonObject point = inner.toObject();
        // A missing coordinate counts as 0, and the canonical form then spells out both.
        const double lat = point.value(QStringLiteral("latitude")).toDouble(0);
        const double lng = point.value(QStringLiteral("longitude")).toDouble(0);
        if (!inner.isObject() || lat < -90 || lat > 90 || lng < -180 || lng > 180)
            return bad(QStringLiteral("google.type.LatLng"));
        canonical = QJsonObject {{QStringLiteral("latitude"), lat}, {QStringLiteral("longitude"), lng}};
    } else if (type == QStringLiteral("arrayValue")) {
        // Only direct nesting is refused. An array in a map in an array passes, because
        // normalizeFields() calls normalize() with insideArray back at false.
        if (insideArray)
            return QStringLiteral("Invalid value at '%1': an array cannot directly contain another array").arg(where);
        if (!inner.isObject()
            || (inner.toObject().contains(QStringLiteral("values"))
                && !inner.toObject().value(QStringLiteral("values")).isArray()))
            return bad(QStringLiteral("ArrayValue"));
        QJsonArray items;
        const QJsonArray source = inner.toObject().value(QStringLiteral("values")).toArray();
        for (qsizetype i = 0; i < source.size(); ++i) {
            QJsonObject item;
            if (auto error
                = normalize(source.at(i), QStringLiteral("%1.arrayValue.values[%2]").arg(where).arg(i), &item, true))
                return error;
            items.append(item);
        }
        // An empty array loses its "values" member, so {} and {"values": []} end up identical.
        canonical = items.isEmpty() ? QJsonObject {} : QJsonObject {{QStringLiteral("values"), items}};
    } else {
        if (!inner.isObject())
            return bad(QStringLiteral("MapValue"));
        QJsonObject fields;
        if (auto error = normalizeFields(
                inner.toObject().value(QStringLiteral("fields")), where + QStringLiteral(".mapValue"), &fields))
            return error;
        // Unlike an empty array, an empty map keeps its member and is stored as {"fields": {}}.
        canonical = QJsonObject {{QStringLiteral("fields"), fields}};
    }
    *out = QJsonObject {{type, canonical}};
    return std::nullopt;
}

// Absent or null fields count as an empty map. On an error *out may already hold the fields before
// the bad one, so callers must drop it.
std::optional<QString> normalizeFields(const QJsonValue &fields, const QString &where, QJsonObject *out)
{
    *out = {};
    if (fields.isUndefined() || fields.isNull())
        return std::nullopt;
    if (!fields.isObject())
        return QStringLiteral("Invalid value at '%1.fields': expected an object").arg(where);
    const QJsonObject object = fields.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // Names that both start and end with two underscores are refused: "__name__" fails,
        // "__name" passes.
        if (it.key().isEmpty()
            || (it.key().startsWith(QStringLiteral("__")) && it.key().endsWith(QStringLiteral("__"))))
            return QStringLiteral("Invalid field name '%1' at '%2.fields'").arg(it.key(), where);
        QJsonObject value;
        // The location grows with each level, so a bad third element of field "a" under "doc" is
        // reported at "doc.fields[a].arrayValue.values[2]".
        if (auto error = normalize(it.value(), QStringLiteral("%1.fields[%2]").arg(where, it.key()), &value))
            return error;
        out->insert(it.key(), value);
    }
    return std::nullopt;
}

bool isNumber(const QJsonObject &value)
{
    return value.contains(QStringLiteral("integerValue")) || value.contains(QStringLiteral("doubleValue"));
}

bool isNaN(const QJsonObject &value)
{
    // NaN is held as the text "NaN", so it has to go through numberOf() before it can be tested.
    return value.contains(QStringLiteral("doubleValue")) && std::isnan(numberOf(value));
}

bool isArray(const QJsonObject &value)
{
    return value.contains(QStringLiteral("arrayValue"));
}

QJsonObject timestamp(qint64 micros)
{
    // Formats with the same call as normalize(), so timestamps made here match the canonical ones.
    return {{QStringLiteral("timestampValue"), formatRfc3339Micros(micros, 0)}};
}

QJsonObject reference(const QString &name)
{
    return {{QStringLiteral("referenceValue"), name}};
}

// Returns -1, 0 or 1. The rank decides between types; within one type the canonical forms are
// decoded where their text would sort wrongly.
int compare(const QJsonObject &a, const QJsonObject &b)
{
    const int rankA = typeRank(a);
    const int rankB = typeRank(b);
    if (rankA != rankB)
        return cmp(rankA, rankB);
    const QString type = a.keys().value(0);
    const QJsonValue x = a.value(type);
    const QJsonValue y = b.value(b.keys().value(0));
    switch (rankA) {
    case 0:
        return 0;
    case 1:
        return cmp(x.toBool(), y.toBool());
    case 2: {
        // Two integers are compared as 64-bit numbers, because 9007199254740992 and
        // 9007199254740993 would be equal as doubles.
        if (a.contains(QStringLiteral("integerValue")) && b.contains(QStringLiteral("integerValue")))
            return cmp(x.toString().toLongLong(), y.toString().toLongLong());
        const double p = numberOf(a);
        const double q = numberOf(b);
        // NaN sorts before every other number and equals itself: for NaN against 1 this is
        // cmp(false, true), so -1. Without this branch NaN would tie with all numbers and break
        // sorting.
        if (std::isnan(p) || std::isnan(q))
            return cmp(!std::isnan(p), !std::isnan(q));
        return cmp(p, q);
    }
    case 3:
        return cmp(parseRfc3339Micros(x.toString()).value_or(0), parseRfc3339Micros(y.toString()).value_or(0));
    case 4:
        // Orders by UTF-8 bytes. QString compares UTF-16 units, which would put U+1F600 (D83D
        // DE00) before U+FF01, while in UTF-8 it comes after.
        return cmp(x.toString().toUtf8(), y.toString().toUtf8());
    case 5:
        // Base64 text does not sort like its bytes: "/w==" (0xFF) is less than "AA==" (0x00) as
        // text, so both sides are decoded.
        return cmp(QByteArray::fromBase64(x.toString().toLatin1()), QByteArray::fromBase64(y.toString().toLatin1()));
    case 6:
        // Goes segment by segment, so "a/b" comes before "a-x/b"; as plain text the hyphen would
        // sort before the slash.
        return cmp(x.toString().split(u'/'), y.toString().split(u'/'));
    case 7: {
        const int lat = cmp(x.toObject().value(QStringLiteral("latitude")).toDouble(),
            y.toObject().value(QStringLiteral("latitude")).toDouble());
        return lat != 0 ? lat
                        : cmp(x.toObject().value(QStringLiteral("longitude")).toDouble(),
                            y.toObject().value(QStringLiteral("longitude")).toDouble());
    }
    case 8: {
        const QJsonArray p = x.toObject().value(QStringLiteral("values")).toArray();
        const QJsonArray q = y.toObject().value(QStringLiteral("values")).toArray();
        for (qsizetype i = 0; i < qMin(p.size(), q.size()); ++i) {
            if (const int c = compare(p.at(i).toObject(), q.at(i).toObject()))
                return c;
        }
        // With a common prefix the shorter array comes first: [1] < [1, 2] < [1, 3].
        return cmp(p.size(), q.size());
    }
    default: {
        const QJsonObject p = x.toObject().value(QStringLiteral("fields")).toObject();
        const QJsonObject q = y.toObject().value(QStringLiteral("fields")).toObject();
        const QStringList pk = p.keys(); // sorted
        const QStringList qk = q.keys();
        for (qsizetype i = 0; i < qMin(pk.size(), qk.size()); ++i) {
            if (const int c = cmp(pk.at(i).toUtf8(), qk.at(i).toUtf8()))
                return c;
            // The value under a key is compared before the next key is looked at, so {a: 1, z: 0}
            // comes before {a: 2, b: 0}.
            if (const int c = compare(p.value(pk.at(i)).toObject(), q.value(qk.at(i)).toObject()))
                return c;
        }
        return cmp(pk.size(), qk.size());
    }
    }
}

// Splits at dots outside back quotes: "a.`b.c`" gives ["a", "b.c"]. An empty path, an empty
// unquoted segment as in "a..b", and an unclosed quote give nullopt.
std::optional<QStringList> parseFieldPath(const QString &path)
{
    QStringList segments;
    QString current;
    bool quoted = false;
    // Remembers that the segment had quotes, which tells a deliberately empty `` from a missing
    // name.
    bool wasQuoted = false;
    for (qsizetype i = 0; i < path.size(); ++i) {
        const QChar c = path.at(i);
        if (quoted) {
            // Inside quotes a backslash takes the next character literally, so a name can hold a
            // back quote; outside quotes it is an ordinary character.
            if (c == u'\\' && i + 1 < path.size()) {
                current.append(path.at(++i));
            } else if (c == u'`') {
                quoted = false;
            } else {
                current.append(c);
            }
        } else if (c == u'`') {
            // A quote may only open at the start of a segment, so "a`b`" is refused.
            if (!current.isEmpty())
                return std::nullopt;
            quoted = true;
            wasQuoted = true;
        } else if (c == u'.') {
            if (current.isEmpty() && !wasQuoted)
                return std::nullopt;
            segments.append(current);
            current.clear();
            wasQuoted = false;
        } else {
            current.append(c);
        }
    }
    // The last segment has no dot after it, so it is checked and added here.
    if (quoted || (current.isEmpty() && !wasQuoted))
        return std::nullopt;
    segments.append(current);
    return segments;
}

// nullopt means the field is absent; a field set to null comes back as its nullValue. Only maps
// are entered, never array elements.
std::optional<QJsonObject> get(const QJsonObject &fields, const QStringList &path)
{
    if (path.isEmpty() || !fields.contains(path.first()))
        return std::nullopt;
    const QJsonObject value = fields.value(path.first()).toObject();
    if (path.size() == 1)
        return value;
    if (!value.contains(QStringLiteral("mapValue")))
        return std::nullopt;
    return get(
        value.value(QStringLiteral("mapValue")).toObject().value(QStringLiteral("fields")).toObject(), path.mid(1));
}

// The path must not be empty. Missing parents are created.
void set(QJsonObject &fields, const QStringList &path, const QJsonObject &value)
{
    if (path.size() == 1) {
        fields.insert(path.first(), value);
        return;
    }
    // inner is a copy, so it must be put back after the recursion. A parent that is no map reads
    // as empty and is replaced: setting a.b where a is the integer 1 leaves a as a map holding
    // only b.
    QJsonObject inner = fields.value(path.first())
                            .toObject()
                            .value(QStringLiteral("mapValue"))
                            .toObject()
                            .value(QStringLiteral("fields"))
                            .toObject();
    set(inner, path.mid(1), value);
    fields.insert(
        path.first(), QJsonObject {{QStringLiteral("mapValue"), QJsonObject {{QStringLiteral("fields"), inner}}}});
}

// The path must not be empty. A missing or non-map parent leaves the fields untouched, and a map
// that loses its last field stays as an empty map.
void remove(QJsonObject &fields, const QStringList &path)
{
    if (path.size() == 1) {
        fields.remove(path.first());
        return;
    }
    const QJsonObject current = fields.value(path.first()).toObject();
    if (!current.contains(QStringLiteral("mapValue")))
        return;
    QJsonObject inner = current.value(QStringLiteral("mapValue")).toObject().value(QStringLiteral("fields")).toObject();
    remove(inner, path.mid(1));
    fields.insert(
        path.first(), QJsonObject {{QStringLiteral("mapValue"), QJsonObject {{QStringLiteral("fields"), inner}}}});
}

// Paths with the same parent merge, because set() keeps what is already in out: "a.b" and "a.c"
// give one map a with both. Paths that are not found are skipped.
QJsonObject project(const QJsonObject &fields, const QList<QStringList> &paths)
{
    QJsonObject out;
    for (const QStringList &path : paths) {
        if (const auto value = get(fields, path))
            set(out, path, *value);
    }
    return out;
}

} // namespace velstrom::devcloud::values
