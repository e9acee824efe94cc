/*
 * Serves a small PostgREST-like interface over the feedback table. handle() checks the API key,
 * then the optional bearer token, then the table name, and only then passes on to insert() or
 * select(). insert() takes one object or an array of them and stores all rows in a single
 * transaction, so one bad row refuses the whole request. Errors past the key check share the
 * four-member body built by error().
 */
#include "feedback_api.h"

#include "database.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace velstrom::devcloud {

namespace {
// Columns a client may send as text; votes is the only other one accepted. id and created_at are
// not listed, so a row naming either is refused as having an unknown column.
const QStringList kTextColumns = {QStringLiteral("title"), QStringLiteral("body"), QStringLiteral("email"),
    QStringLiteral("type"), QStringLiteral("status")};
// Must be present as strings in each inserted row.
const QStringList kRequired = {QStringLiteral("title"), QStringLiteral("body"), QStringLiteral("type")};
} // namespace

FeedbackApi::FeedbackApi(Database &db, QString anonKey)
    : m_db(db)
    , m_anonKey(std::move(anonKey))
{
}

// Has the PostgREST error members, with details and hint sent as explicit nulls. The answers for a
// missing or wrong API key carry only message and hint, so they are built in handle() instead.
HttpServerResponse FeedbackApi::error(int status, const QString &code, const QString &message)
{
    return HttpServerResponse::json(status,
        {{QStringLiteral("code"), code}, {QStringLiteral("details"), QJsonValue::Null},
            {QStringLiteral("hint"), QJsonValue::Null}, {QStringLiteral("message"), message}});
}

HttpServerResponse FeedbackApi::handle(const QStringList &segments, const HttpServerRequest &request)
{
    // The header wins when present, even if it is empty; the query parameter counts only without
    // the header.
    const QByteArray apikey = request.hasHeader("apikey") ? request.header("apikey")
                                                          : request.queryValue(QStringLiteral("apikey")).toUtf8();
    if (apikey.isEmpty()) {
        return HttpServerResponse::json(401,
            {{QStringLiteral("message"), QStringLiteral("No API key found in request")},
                {QStringLiteral("hint"), QStringLiteral("No `apikey` request header or url param was found.")}});
    }
    if (QString::fromUtf8(apikey) != m_anonKey)
        return HttpServerResponse::json(401,
            {{QStringLiteral("message"), QStringLiteral("Invalid API key")},
                {QStringLiteral("hint"),
                    QStringLiteral("Double check your Supabase `anon` or `service_role` API key.")}});
    const QByteArray authorization = request.header("Authorization");
    // A request without Authorization passes on its apikey alone. When the header is sent it must
    // be exactly "Bearer " plus the same anonymous key, so a user's own token is refused here.
    if (!authorization.isEmpty() && authorization != "Bearer " + m_anonKey.toUtf8())
        return error(401, QStringLiteral("PGRST301"), QStringLiteral("JWSError JWSInvalidSignature"));
    // The size test comes first, as first() needs a non-empty list. Deeper paths such as
    // feedback/1 end here too, with the joined path in the message.
    if (segments.size() != 1 || segments.first() != QStringLiteral("feedback"))
        return error(404, QStringLiteral("PGRST205"),
            QStringLiteral("Could not find the table 'public.%1' in the schema cache").arg(segments.join(u'/')));
    if (request.method == "POST")
        return insert(request);
    if (request.method == "GET")
        return select();
    return error(405, QStringLiteral("PGRST117"),
        QStringLiteral("Unsupported HTTP method: ") + QString::fromLatin1(request.method));
}

HttpServerResponse FeedbackApi::insert(const HttpServerRequest &request)
{
    // A prefix match, so "application/json; charset=utf-8" is accepted.
    if (!request.header("Content-Type").toLower().startsWith("application/json"))
        return error(415, QStringLiteral("PGRST107"), QStringLiteral("Content-Type not acceptable"));
    QJsonParseError parseError {};
    // Reads with a limit of 1 << 20, or 1048576 bytes.
    const QJsonDocument doc = QJsonDocument::fromJson(request.readBody(1 << 20), &parseError);
    if (parseError.error != QJsonParseError::NoError || (!doc.isObject() && !doc.isArray()))
        return error(400, QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json"));
    // A single object becomes a one-row array, so both body forms take the same loop.
    QJsonArray rows = doc.isArray() ? doc.array() : QJsonArray {doc.object()};
    // Opened before the loop: a return from inside it leaves without commit(), and the rows
    // inserted so far are rolled back.
    Transaction transaction(m_db.sql());
    QJsonArray inserted;
    for (const QJsonValue &value : rows) {
        if (!value.isObject())
            return error(400, QStringLiteral("PGRST102"), QStringLiteral("All object keys must match"));
        const QJsonObject row = value.toObject();
        for (auto it = row.begin(); it != row.end(); ++it) {
            if (!kTextColumns.contains(it.key()) && it.key() != QStringLiteral("votes"))
                return error(400, QStringLiteral("PGRST204"),
                    QStringLiteral("Could not find the '%1' column of 'feedback' in the schema cache").arg(it.key()));
            const bool isText = kTextColumns.contains(it.key());
            // Null passes for any known column at this point; the required ones are caught below.
            // For votes, toInt() gives 0 when the number is not a whole int, so 2.5 is compared
            // with 0 and refused, while 3 equals 3 and passes.
            if (!it.value().isNull()
                && ((isText && !it.value().isString())
                    || (!isText && (!it.value().isDouble() || it.value().toDouble() != it.value().toInt()))))
                return error(400, QStringLiteral("22P02"),
                    QStringLiteral("invalid input syntax for column \"%1\"").arg(it.key()));
        }
        // Catches both a missing key and an explicit null, since neither is a string. An empty
        // string is accepted.
        for (const QString &column : kRequired) {
            if (!row.value(column).isString())
                return error(400, QStringLiteral("23502"),
                    QStringLiteral("null value in column \"%1\" of relation \"feedback\" violates not-null constraint")
                        .arg(column));
        }
        // UTC text with milliseconds, kept in a variable so that the stored value and the echoed
        // one are the same.
        const QString createdAt = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
        QSqlQuery query(m_db.sql());
        query.prepare(QStringLiteral(
            "INSERT INTO feedback (created_at, title, body, email, type, status, votes) VALUES (?,?,?,?,?,?,?)"));
        query.addBindValue(createdAt);
        query.addBindValue(row.value(QStringLiteral("title")).toString());
        query.addBindValue(row.value(QStringLiteral("body")).toString());
        // A missing or null email is bound as a typed null, which keeps it apart from an empty
        // string; select() turns it back into JSON null.
        query.addBindValue(row.value(QStringLiteral("email")).isString()
                ? QVariant(row.value(QStringLiteral("email")).toString())
                : QVariant(QMetaType::fromType<QString>()));
        query.addBindValue(row.value(QStringLiteral("type")).toString());
        // The defaults apply to a missing value and to an explicit null alike: status "new" and
        // votes 0.
        query.addBindValue(row.value(QStringLiteral("status")).toString(QStringLiteral("new")));
        query.addBindValue(row.value(QStringLiteral("votes")).toInt(0));
        if (!query.exec())
            return error(400, QStringLiteral("XX000"), query.lastError().text());
        // The echo starts from the row as sent and gains the two values set on this side. The id
        // must be read from this query, before the next insert.
        QJsonObject stored = row;
        stored.insert(QStringLiteral("id"), query.lastInsertId().toLongLong());
        stored.insert(QStringLiteral("created_at"), createdAt);
        inserted.append(stored);
    }
    // Success is reported only after the commit, as the ids gathered above mean nothing if the
    // rows are not kept.
    if (!transaction.commit())
        return error(500, QStringLiteral("XX000"), QStringLiteral("could not commit"));
    // The rows go back only when the client asks for them, and always as an array, even for a
    // single object. Otherwise the 201 has no body.
    if (request.header("Prefer").contains("return=representation"))
        return HttpServerResponse::jsonBytes(201, QJsonDocument(inserted).toJson(QJsonDocument::Compact));
    return HttpServerResponse::empty(201);
}

// Returns the whole table in id order; filters or limits in the request are not looked at, which
// is why the request is not passed in.
HttpServerResponse FeedbackApi::select() const
{
    QSqlQuery query(m_db.sql());
    QJsonArray rows;
    if (query.exec(QStringLiteral(
            "SELECT id, created_at, title, body, email, type, status, votes FROM feedback ORDER BY id"))) {
        while (query.next()) {
            // Columns are read by position, so this list and the SELECT must keep the same order.
            rows.append(QJsonObject {{QStringLiteral("id"), query.value(0).toLongLong()},
                {QStringLiteral("created_at"), query.value(1).toString()},
                {QStringLiteral("title"), query.value(2).toString()},
                {QStringLiteral("body"), query.value(3).toString()},
                {QStringLiteral("email"),
                    query.value(4).isNull() ? QJsonValue() : QJsonValue(query.value(4).toString())},
                {QStringLiteral("type"), query.value(5).toString()},
                {QStringLiteral("status"), query.value(6).toString()},
                {QStringLiteral("votes"), query.value(7).toInt()}});
        }
    }
    return HttpServerResponse::jsonBytes(200, QJsonDocument(rows).toJson(QJsonDocument::Compact));
}

} // namespace velstrom::devcloud
