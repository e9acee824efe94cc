/*
 * Converts between QVariant or QJsonValue and the document service's JSON, where a value is an
 * object whose single key names its type, such as {"integerValue":"5"}. encode() and
 * encodeFields() call each other to walk nested maps and lists, and decode() and decodeFields() do
 * the same on the way back; decodeToJson() gives plain JSON and loses the type names. Encoding
 * throws CloudError for a value it cannot represent, while decoding falls back to empty or zero
 * values on odd input. The remaining helpers handle timestamps and field paths.
 */
#include "cloud/firestore_value.h"

#include "cloud/cloud_error.h"
#include "cloud/document_types.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace velstrom {

// Returns a marker that holds no time. encode() throws on it, so code that writes documents must
// take such fields out before calling encodeFields().
QVariant FieldValue::serverTimestamp()
{
    return QVariant::fromValue(ServerTimestamp {});
}

bool FieldValue::isServerTimestamp(const QVariant &value)
{
    return value.metaType() == QMetaType::fromType<ServerTimestamp>();
}

namespace {

QJsonObject typed(const char *key, const QJsonValue &value)
{
    return QJsonObject {{QLatin1String(key), value}};
}

QJsonObject encodeDouble(double number)
{
    // JSON has no NaN or infinities; the typed form spells them as text.
    if (std::isnan(number))
        return typed("doubleValue", QStringLiteral("NaN"));
    if (std::isinf(number))
        return typed("doubleValue", number > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity"));
    return typed("doubleValue", number);
}

// Reverses encodeDouble() and also takes a number sent as text; other text gives 0.
double decodeDouble(const QJsonValue &value)
{
    if (value.isString()) {
        const QString text = value.toString();
        if (text == u"NaN")
            return std::numeric_limits<double>::quiet_NaN();
        if (text == u"Infinity")
            return std::numeric_limits<double>::infinity();
        if (text == u"-Infinity")
            return -std::numeric_limits<double>::infinity();
        return text.toDouble();
    }
    return value.toDouble();
}

} // namespace

QJsonObject FirestoreValue::encode(const QVariant &value)
{
    if (FieldValue::isServerTimestamp(value))
        throw CloudError(QStringLiteral("invalid-argument"),
            QStringLiteral("A server timestamp may only be a field of a written document, not inside a list"));
    // No value and an explicit nullptr are both written as null. A null QString is not: it goes
    // out as an empty string.
    if (!value.isValid() || value.metaType().id() == QMetaType::Nullptr)
        return typed("nullValue", QJsonValue::Null);
    // The custom types are compared here, not in the switch below, because their ids are assigned
    // at run time and cannot be case labels.
    if (value.metaType() == QMetaType::fromType<CloudTimestamp>()) {
        const CloudTimestamp time = value.value<CloudTimestamp>();
        if (!time.isValid())
            throw CloudError(QStringLiteral("invalid-argument"), QStringLiteral("Invalid timestamp"));
        return typed("timestampValue", time.toString());
    }
    if (value.metaType() == QMetaType::fromType<DocumentReference>())
        return typed("referenceValue", value.value<DocumentReference>().name);
    if (value.metaType() == QMetaType::fromType<GeoPoint>()) {
        const GeoPoint point = value.value<GeoPoint>();
        // Written as a negated range test so that NaN is refused too, since comparing with NaN is
        // false. The limits themselves pass.
        if (!(point.latitude >= -90 && point.latitude <= 90 && point.longitude >= -180 && point.longitude <= 180))
            throw CloudError(QStringLiteral("invalid-argument"), QStringLiteral("Geo point out of range"));
        return typed("geoPointValue",
            QJsonObject {{QStringLiteral("latitude"), point.latitude}, {QStringLiteral("longitude"), point.longitude}});
    }

    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return typed("booleanValue", value.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::ULong:
        // Integers travel as decimal text, since a JSON number read as a double loses digits
        // beyond 2^53: 9007199254740993 would become 9007199254740992.
        return typed("integerValue", QString::number(value.toLongLong()));
    case QMetaType::ULongLong: {
        const qulonglong number = value.toULongLong();
        // 9223372036854775807 still passes; one more has no signed 64-bit form and is refused
        // instead of wrapping to a negative number.
        if (number > qulonglong(std::numeric_limits<qint64>::max()))
            throw CloudError(
                QStringLiteral("invalid-argument"), QStringLiteral("Integer out of the 64-bit signed range"));
        return typed("integerValue", QString::number(number));
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return encodeDouble(value.toDouble());
    case QMetaType::QString:
        return typed("stringValue", value.toString());
    case QMetaType::QByteArray:
        return typed("bytesValue", QString::fromLatin1(value.toByteArray().toBase64()));
    case QMetaType::QDateTime:
        if (!value.toDateTime().isValid())
            throw CloudError(QStringLiteral("invalid-argument"), QStringLiteral("Invalid timestamp"));
        return typed("timestampValue", formatTimestamp(value.toDateTime()));
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        // Going through encodeFields() checks the names at this depth too. A hash is turned into a
        // map first, so its fields are visited in key order.
        const QVariantMap map = value.toMap();
        return typed("mapValue", QJsonObject {{QStringLiteral("fields"), encodeFields(map)}});
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        QJsonArray values;
        for (const QVariant &element : value.toList())
            values.append(encode(element));
        return typed("arrayValue", QJsonObject {{QStringLiteral("values"), values}});
    }
    case QMetaType::QJsonValue:
        return encode(value.toJsonValue());
    case QMetaType::QJsonObject:
        // The wrap selects the QJsonValue overload; a bare QJsonObject converts to QVariant just
        // as well, which would make the call ambiguous.
        return encode(QJsonValue(value.toJsonObject()));
    case QMetaType::QJsonArray:
        return encode(QJsonValue(value.toJsonArray()));
    default:
        break;
    }
    // An unsupported type fails the whole write by name, so a field cannot go missing unnoticed.
    throw CloudError(QStringLiteral("invalid-argument"),
        QStringLiteral("No document value for type %1").arg(QString::fromLatin1(value.typeName())));
}

QJsonObject FirestoreValue::encode(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return typed("nullValue", QJsonValue::Null);
    case QJsonValue::Bool:
        return typed("booleanValue", value.toBool());
    case QJsonValue::Double: {
        // JSON numbers that are whole stay integers.
        const QVariant number = value.toVariant();
        if (number.metaType().id() == QMetaType::LongLong)
            return typed("integerValue", QString::number(number.toLongLong()));
        return encodeDouble(value.toDouble());
    }
    case QJsonValue::String:
        return typed("stringValue", value.toString());
    case QJsonValue::Array: {
        QJsonArray values;
        for (const QJsonValue &element : value.toArray())
            values.append(encode(element));
        return typed("arrayValue", QJsonObject {{QStringLiteral("values"), values}});
    }
    case QJsonValue::Object: {
        QJsonObject fields;
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            // Needed here as well, because JSON objects do not pass through encodeFields().
            checkFieldName(it.key());
            fields.insert(it.key(), encode(it.value()));
        }
        return typed("mapValue", QJsonObject {{QStringLiteral("fields"), fields}});
    }
    }
    return typed("nullValue", QJsonValue::Null);
}

QJsonObject FirestoreValue::encodeFields(const QVariantMap &fields)
{
    QJsonObject encoded;
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        checkFieldName(it.key());
        encoded.insert(it.key(), encode(it.value()));
    }
    return encoded;
}

bool FirestoreValue::isReservedName(const QString &name)
{
    // The length test keeps "__" and "___" ordinary, as the same underscores would match both as
    // prefix and as suffix. "____" and "__id__" are reserved.
    return name.size() >= 4 && name.startsWith(QStringLiteral("__")) && name.endsWith(QStringLiteral("__"));
}

void FirestoreValue::checkFieldName(const QString &name)
{
    if (name.isEmpty())
        throw CloudError(QStringLiteral("invalid-argument"), QStringLiteral("A field name must not be empty"));
    if (isReservedName(name))
        throw CloudError(
            QStringLiteral("invalid-argument"), QStringLiteral("The field name \"%1\" is reserved").arg(name));
}

// Takes the first key as the type. An empty object or an unknown type gives an invalid QVariant,
// whereas a stored null gives a valid one holding nullptr, so callers can tell them apart;
// encode() writes both as null.
QVariant FirestoreValue::decode(const QJsonObject &value)
{
    if (value.isEmpty())
        return {};
    const QString key = value.begin().key();
    const QJsonValue inner = value.begin().value();
    if (key == u"nullValue")
        return QVariant::fromValue(nullptr);
    if (key == u"booleanValue")
        return inner.toBool();
    if (key == u"integerValue")
        return inner.isString() ? inner.toString().toLongLong() : inner.toInteger();
    if (key == u"doubleValue")
        return decodeDouble(inner);
    if (key == u"timestampValue") {
        // Done before the value is handed out, so that its QVariant conversions already work for
        // the receiver.
        registerDocumentValueTypes();
        return QVariant::fromValue(CloudTimestamp::parse(inner.toString()));
    }
    if (key == u"stringValue")
        return inner.toString();
    if (key == u"referenceValue") {
        registerDocumentValueTypes();
        return QVariant::fromValue(DocumentReference {inner.toString()});
    }
    if (key == u"bytesValue")
        return QByteArray::fromBase64(inner.toString().toLatin1());
    if (key == u"geoPointValue") {
        registerDocumentValueTypes();
        // Zero coordinates may be left out of the answer.
        const QJsonObject point = inner.toObject();
        return QVariant::fromValue(GeoPoint {
            point.value(QStringLiteral("latitude")).toDouble(), point.value(QStringLiteral("longitude")).toDouble()});
    }
    if (key == u"mapValue") // an empty map may come without "fields"
        return decodeFields(inner.toObject().value(QStringLiteral("fields")).toObject());
    if (key == u"arrayValue") {
        QVariantList list;
        // An element that is not an object becomes an invalid QVariant but keeps its place, so
        // indexes still match.
        for (const QJsonValue &element : inner.toObject().value(QStringLiteral("values")).toArray())
            list.append(decode(element.toObject()));
        return list;
    }
    return {};
}

QVariantMap FirestoreValue::decodeFields(const QJsonObject &fields)
{
    QVariantMap decoded;
    for (auto it = fields.begin(); it != fields.end(); ++it)
        decoded.insert(it.key(), decode(it.value().toObject()));
    return decoded;
}

// Timestamps and references become strings and bytes stay base64 text, so encoding the result
// again gives string values, not the original types. Kinds that need no special form fall through
// to decode().
QJsonValue FirestoreValue::decodeToJson(const QJsonObject &value)
{
    const QString key = value.isEmpty() ? QString() : value.begin().key();
    // Parsing and printing again brings differing offsets and fractions to one form:
    // 12:00:00+02:00 comes out as 10:00:00.000000Z.
    if (key == u"timestampValue")
        return CloudTimestamp::parse(value.begin().value().toString()).toString();
    if (key == u"referenceValue")
        return value.begin().value().toString();
    if (key == u"geoPointValue") {
        const QJsonObject point = value.begin().value().toObject();
        return QJsonObject {{QStringLiteral("latitude"), point.value(QStringLiteral("latitude")).toDouble()},
            {QStringLiteral("longitude"), point.value(QStringLiteral("longitude")).toDouble()}};
    }
    if (key == u"bytesValue")
        return value.begin().value().toString();
    if (key == u"mapValue") {
        QJsonObject object;
        const QJsonObject fields = value.begin().value().toObject().value(QStringLiteral("fields")).toObject();
        for (auto it = fields.begin(); it != fields.end(); ++it)
            object.insert(it.key(), decodeToJson(it.value().toObject()));
        return object;
    }
    if (key == u"arrayValue") {
        QJsonArray array;
        for (const QJsonValue &element : value.begin().value().toObject().value(QStringLiteral("values")).toArray())
            array.append(decodeToJson(element.toObject()));
        return array;
    }
    if (key == u"doubleValue") {
        const double number = decodeDouble(value.begin().value());
        // JSON has no NaN or infinity, and this form has no type name to spell them under, so they
        // become null.
        return std::isfinite(number) ? QJsonValue(number) : QJsonValue(QJsonValue::Null);
    }
    return QJsonValue::fromVariant(decode(value));
}

QString FirestoreValue::formatTimestamp(const QDateTime &time)
{
    // Converted to UTC first, because the Z is appended as plain text: 12:00 at +02:00 is written
    // as 10:00:00.000Z.
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + u'Z';
}

QDateTime FirestoreValue::parseTimestamp(const QString &text)
{
    // Groups 1 to 6 are date and time, 7 the fraction, 8 the Z, and 9 to 11 the sign, hours and
    // minutes of an offset. Text with neither Z nor offset does not match, so no local time is
    // ever assumed.
    static const QRegularExpression pattern(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})[Tt](\\d{2}):(\\d{2}):(\\d{2})(?"
                                                           ":\\.(\\d{1,9}))?(?:([Zz])|([+-])(\\d{2}):(\\d{2}))$"));
    const QRegularExpressionMatch m = pattern.match(text.trimmed());
    if (!m.hasMatch())
        return {};
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // Padding then cutting to three digits gives milliseconds: "5" becomes 500, "12" becomes 120,
    // and "123456" is cut to 123 without rounding.
    const int ms = m.captured(7).isEmpty() ? 0 : (m.captured(7) + QStringLiteral("00")).left(3).toInt();
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), ms);
    // The pattern checks digits only, so month 13 or second 60 is caught here.
    if (!date.isValid() || !time.isValid())
        return {};
    QDateTime result(date, time, Qt::UTC);
    if (m.captured(8).isEmpty()) {
        // An offset says how far local time is ahead of UTC, so a plus is subtracted: 12:00 at
        // +02:00 loses 7200 seconds and becomes 10:00 UTC.
        const int offset = (m.captured(10).toInt() * 60 + m.captured(11).toInt()) * 60;
        result = result.addSecs(m.captured(9) == u"+" ? -offset : offset);
    }
    return result;
}

// A plain identifier is returned as it is. Other names, such as "1st", "a b" or an empty one, are
// wrapped in backquotes.
QString FirestoreValue::quoteSegment(const QString &name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z_0-9]*$"));
    if (plain.match(name).hasMatch())
        return name;
    QString escaped = name;
    // Backslashes must be doubled first; the other way round, the backslash added before a
    // backquote would itself be doubled and no longer escape it.
    escaped.replace(u'\\', QStringLiteral("\\\\"));
    escaped.replace(u'`', QStringLiteral("\\`"));
    return u'`' + escaped + u'`';
}

// Quoting before joining keeps a dot inside a name from being taken for a separator: "a" and "b.c"
// give a.`b.c`.
QString FirestoreValue::fieldPath(const QStringList &segments)
{
    QStringList quoted;
    for (const QString &segment : segments)
        quoted.append(quoteSegment(segment));
    return quoted.join(u'.');
}

} // namespace velstrom
