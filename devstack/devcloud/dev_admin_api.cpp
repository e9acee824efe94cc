/*
 * Serves the `_dev` endpoints that set up state directly: they make accounts and tokens, read and
 * write documents, add faults and indexes, and wipe the data. `handle` turns away callers that are
 * not on loopback, parses a POST or PUT body into one JSON object, then tries a chain of branches
 * on the first path segment and the method. The branches call into services shared with the rest
 * of the server, so their effects are seen by the ordinary APIs too. The class keeps nothing of
 * its own between requests.
 */
#include "dev_admin_api.h"

#include "account_store.h"
#include "database.h"
#include "document_store.h"
#include "fault_injector.h"
#include "firestore_api.h"
#include "firestore_values.h"
#include "functions/access_requests.h"
#include "index_catalog.h"
#include "token_service.h"
#include "totp.h"

#include "core/clock.h"

#include <QJsonDocument>
#include <QUuid>

namespace velstrom::devcloud {

namespace {
// Gives the errors made here one JSON shape, {"error": message}, whatever the status.
HttpServerResponse fail(int status, const QString &message)
{
    return HttpServerResponse::json(status, {{QStringLiteral("error"), message}});
}
} // namespace

DevAdminApi::DevAdminApi(Database &db, AccountStore &accounts, DocumentStore &documents, TokenService &tokens,
    const Clock &clock, IndexCatalog &indexes, FaultInjector &faults)
    : m_db(db)
    , m_accounts(accounts)
    , m_documents(documents)
    , m_tokens(tokens)
    , m_clock(clock)
    , m_indexes(indexes)
    , m_faults(faults)
{
}

HttpServerResponse DevAdminApi::handle(const QStringList &segments, const HttpServerRequest &request)
{
    // Comes before the body is read, so a remote caller gets 403 without any parsing or change of
    // state.
    if (!request.peer.isLoopback())
        return fail(403, QStringLiteral("development endpoints answer loopback callers only"));
    QJsonObject body;
    if (request.method == "POST" || request.method == "PUT") {
        // 16 << 20 is 16777216 bytes, the same figure DevCloudServer uses as the body limit for
        // paths outside storage.
        const QByteArray raw = request.readBody(16 << 20);
        QJsonParseError parseError {};
        // An empty body counts as {}, so endpoints without arguments, such as reset, can be called
        // with none. Valid JSON that is not an object, such as [1], is still answered with 400.
        const QJsonDocument doc = QJsonDocument::fromJson(raw.isEmpty() ? QByteArrayLiteral("{}") : raw, &parseError);
        if (parseError.error != QJsonParseError::NoError || !doc.isObject())
            return fail(400, QStringLiteral("the body must be a JSON object"));
        body = doc.object();
    }
    // value(0) gives an empty string for an empty list, so a bare /_dev matches no branch and ends
    // at the 404 below.
    const QString what = segments.value(0);
    if (what == QStringLiteral("users") && request.method == "POST" && segments.size() == 1)
        return createUser(body);
    if (what == QStringLiteral("customToken") && request.method == "POST") {
        const QString uid = body.value(QStringLiteral("uid")).toString();
        if (uid.isEmpty())
            return fail(400, QStringLiteral("uid is required"));
        return HttpServerResponse::json(200,
            {{QStringLiteral("token"),
                QString::fromLatin1(m_tokens.mintCustomToken(uid, body.value(QStringLiteral("claims")).toObject()))}});
    }
    if (what == QStringLiteral("oauthIdToken") && request.method == "POST") {
        if (body.value(QStringLiteral("sub")).toString().isEmpty())
            return fail(400, QStringLiteral("sub is required"));
        // The whole body is handed over, so fields beside sub reach the token service as well.
        return HttpServerResponse::json(
            200, {{QStringLiteral("id_token"), QString::fromLatin1(m_tokens.mintOAuthIdToken(body))}});
    }
    if (what == QStringLiteral("accessRequests") && request.method == "POST") {
        // An access request from an account that need not exist, for trying the devices page.
        AccessRequestInput input;
        // The owner has to resolve to an account; the requester fields below are taken as sent,
        // and a missing one becomes an empty string.
        input.ownerUid = findAccessRequestOwner(m_accounts, body);
        if (input.ownerUid.isEmpty())
            return fail(404, QStringLiteral("owner_uid or owner_email must name an account"));
        input.requesterUid = body.value(QStringLiteral("requester_uid")).toString();
        input.requesterName = body.value(QStringLiteral("requester_name")).toString();
        input.requesterEmail = body.value(QStringLiteral("requester_email")).toString();
        input.deviceName = body.value(QStringLiteral("device_name")).toString();
        input.agentId = body.value(QStringLiteral("agent_id")).toString();
        const QString id = createAccessRequest(m_documents, input);
        if (id.isEmpty())
            return fail(500, QStringLiteral("could not store the access request"));
        return HttpServerResponse::json(200, {{QStringLiteral("id"), id}});
    }
    if (what == QStringLiteral("disableUser") && request.method == "POST") {
        // A missing "disabled" counts as true: {"uid":"u1"} disables the account, and adding
        // "disabled":false enables it again.
        if (!m_accounts.setDisabled(
                body.value(QStringLiteral("uid")).toString(), body.value(QStringLiteral("disabled")).toBool(true)))
            return fail(404, QStringLiteral("no such user"));
        return HttpServerResponse::json(200, {});
    }
    // Three segments are the least that can name a document: /_dev/documents/users/alice arrives
    // as documents, users, alice and gives the path users/alice. Deeper paths are joined the same
    // way.
    if (what == QStringLiteral("documents") && segments.size() >= 3) {
        const QString path = segments.mid(1).join(u'/');
        QString parent;
        QString collection;
        if (!DocumentStore::splitDocumentPath(path, &parent, &collection))
            return fail(400, QStringLiteral("not a document path"));
        // Stored paths are relative; this prefix is passed along so the reply can carry the full
        // resource name with the project id.
        const QString prefix = QStringLiteral("projects/%1/databases/(default)/documents/").arg(m_tokens.projectId());
        if (request.method == "GET") {
            const auto document = m_documents.get(path);
            if (!document)
                return fail(404, QStringLiteral("no such document"));
            return HttpServerResponse::json(200, FirestoreApi::documentJson(*document, prefix));
        }
        if (request.method == "PUT") {
            StoredDocument document;
            document.path = path;
            // normalizeFields fills document.fields or returns an error text, so invalid fields
            // are refused before anything is written.
            if (auto error = values::normalizeFields(
                    body.value(QStringLiteral("fields")), QStringLiteral("document"), &document.fields))
                return fail(400, *error);
            const auto existing = m_documents.get(path);
            // A first write at time 1000 gets 1000 for both times; a second at 2000 keeps createUs
            // 1000 and sets updateUs 2000. Only the creation time is carried over from the
            // existing document: its fields are not merged in.
            document.updateUs = m_documents.nextTimeUs();
            document.createUs = existing ? existing->createUs : document.updateUs;
            if (!m_documents.put(document))
                return fail(500, QStringLiteral("could not write"));
            return HttpServerResponse::json(200, FirestoreApi::documentJson(document, prefix));
        }
    }
    if (what == QStringLiteral("faults") && request.method == "POST") {
        if (auto error = m_faults.add(body))
            return fail(400, *error);
        return HttpServerResponse::json(200, {});
    }
    if (what == QStringLiteral("faults") && request.method == "DELETE") {
        m_faults.clear();
        return HttpServerResponse::json(200, {});
    }
    if (what == QStringLiteral("indexes") && request.method == "POST") {
        if (auto error = m_indexes.add(body))
            return fail(400, *error);
        return HttpServerResponse::json(200, {});
    }
    if (what == QStringLiteral("reset") && request.method == "POST") {
        // Faults and indexes live outside the database and are cleared first, so they are gone
        // even when the database reset fails and the reply is 500.
        m_faults.clear();
        m_indexes.clear();
        if (!m_db.reset())
            return fail(500, QStringLiteral("reset failed"));
        return HttpServerResponse::json(200, {});
    }
    // Known names with an unsupported method also end here, for example GET /_dev/reset.
    return fail(404, QStringLiteral("unknown development endpoint"));
}

// Checks the whole input before creating the account, then enrolls TOTP as a second step because
// that needs the new uid.
HttpServerResponse DevAdminApi::createUser(const QJsonObject &body)
{
    const QString email = body.value(QStringLiteral("email")).toString();
    const QString password = body.value(QStringLiteral("password")).toString();
    const QString totpSecret = body.value(QStringLiteral("totpSecret")).toString();
    if (email.isEmpty() || password.size() < 6)
        return fail(400, QStringLiteral("email and a password of at least 6 characters are required"));
    // Checked ahead of create(), so a malformed secret does not leave an account behind without
    // its second factor.
    if (!totpSecret.isEmpty() && !totp::decodeBase32(totpSecret))
        return fail(400, QStringLiteral("totpSecret must be base32"));
    // Looked up separately to give a taken address its own message; the failure of create() below
    // also covers a uid that is in use.
    if (m_accounts.byEmail(email))
        return fail(409, QStringLiteral("EMAIL_EXISTS"));
    UserRecord user;
    // The generated uid is the fallback for a field that is missing or not a string.
    user.uid = body.value(QStringLiteral("uid")).toString(AccountStore::newUid());
    user.email = email;
    user.displayName = body.value(QStringLiteral("displayName")).toString();
    user.emailVerified = body.value(QStringLiteral("emailVerified")).toBool();
    user.createdAtMs = m_clock.nowMs();
    // validSince is in seconds while createdAtMs is in milliseconds: 1700000000999 becomes
    // 1700000000. Rounding down keeps it from lying after the creation time.
    user.validSince = user.createdAtMs / 1000;
    if (!m_accounts.create(user, password))
        return fail(409, QStringLiteral("the uid or e-mail is taken"));
    // Returns the normalized address, which may differ from the spelling in the request.
    QJsonObject result {
        {QStringLiteral("localId"), user.uid}, {QStringLiteral("email"), AccountStore::normalizeEmail(email)}};
    if (!totpSecret.isEmpty()) {
        const QString enrollmentId = QUuid::createUuid().toString(QUuid::Id128);
        m_accounts.setTotp(user.uid, totpSecret, enrollmentId,
            body.value(QStringLiteral("totpDisplayName")).toString(QStringLiteral("Authenticator")), m_clock.nowMs());
        result.insert(QStringLiteral("mfaEnrollmentId"), enrollmentId);
    }
    return HttpServerResponse::json(200, result);
}

} // namespace velstrom::devcloud
