/*
 * Checks a locally started Firestore-like server over HTTP: documents, commits, queries, access
 * rules, error shapes and injected faults. One server process and two signed-up accounts are set
 * up first and shared by the tests, which send requests through a common API client and compare
 * status codes and JSON. Small builders produce Firestore's typed values and write entries, so
 * whole objects can be compared. Stored data, registered indexes and queued faults outlive the
 * test that made them, so tests keep to their own paths and leave no fault pending. Refused
 * requests are mostly followed by a read that shows nothing changed.
 */
#include "devcloud_test_api.h"

#include "fixtures/dev_cloud_process.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace velstrom;
using namespace velstrom::testing;

namespace {
// Wraps text in Firestore's typed form. Expected values are built the same way, so comparing whole
// objects checks the type tag as well: str("1") and integer(1) never compare equal.
QJsonObject str(const QString &text)
{
    return {{QStringLiteral("stringValue"), text}};
}

// The number travels as a decimal string, as Firestore's JSON mapping does for 64-bit integers,
// because a JSON number held as a double loses exactness above 2^53. integer(-7) gives
// {"integerValue":"-7"}.
QJsonObject integer(qint64 n)
{
    return {{QStringLiteral("integerValue"), QString::number(n)}};
}

// An answer without "fields", such as an error, gives an empty object rather than a failure. Check
// the HTTP status first where that difference matters.
QJsonObject fieldsOf(const HttpResponse &response)
{
    return DevCloudApi::json(response).value(QStringLiteral("fields")).toObject();
}

// The error status of an answer in either frame: {"error":…} or [{"error":…}].
QString status(const HttpResponse &response)
{
    // A body that is not JSON, an empty array or an answer without an error all end as an empty
    // string, since Qt's JSON accessors return empty values for missing parts. A comparison with
    // an expected status name then simply fails.
    const QJsonDocument doc = QJsonDocument::fromJson(response.body);
    const QJsonObject answer = doc.isArray() ? doc.array().first().toObject() : doc.object();
    return answer.value(QStringLiteral("error")).toObject().value(QStringLiteral("status")).toString();
}

// Builds one entry for a commit's "writes" list. The document is named by its full resource name,
// not by the short path that the other helpers take. Callers insert "updateMask",
// "updateTransforms" or "currentDocument" beside "update"; with none of these the write replaces
// the document unconditionally.
QJsonObject updateWrite(const QString &path, const QJsonObject &fields)
{
    return {{QStringLiteral("update"),
        QJsonObject {{QStringLiteral("name"), DevCloudApi::documentName(path)}, {QStringLiteral("fields"), fields}}}};
}
} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot ending in _data
// supplies the rows for the slot of the same name without the suffix. Nothing resets the server
// between tests or rows, so a new test should pick a collection or document id that no other one
// relies on.
class TestDevCloudDocuments : public QObject {
    Q_OBJECT

    DevCloudProcess m_cloud;
    // Has no server address until initTestCase() sets the origin, so no request may be sent before
    // that.
    DevCloudApi m_api;
    // The usual caller: most paths lie under users/<her uid>, where the rules let her read and
    // write.
    DevCloudApi::Account m_alice;
    // The second user, needed to show that a valid token alone does not open another user's data,
    // and to act as the joiner of transfer sessions.
    DevCloudApi::Account m_bob;

    // Writes one document with PATCH. Without a query the given fields become the whole document,
    // created if absent; a query can add an update mask or a precondition. The query is appended
    // to the path as it stands, so it must bring its own "?" and already be percent-encoded. The
    // full response is returned because many callers expect a refusal.
    HttpResponse put(const QString &path, const QJsonObject &fields, const QString &token, const QString &query = {})
    {
        return m_api.firestore("PATCH", path + query, token, QJsonObject {{QStringLiteral("fields"), fields}});
    }

    // Sends all the writes in one request, which the server must apply together or not at all. The
    // path starts with a colon because commit is an operation on the documents root, not on a
    // document.
    HttpResponse commit(const QJsonArray &writes, const QString &token)
    {
        return m_api.firestore(
            "POST", QStringLiteral(":commit"), token, QJsonObject {{QStringLiteral("writes"), writes}});
    }

private Q_SLOTS:
    // The order matters: the origin is read once the process has started, and signing up needs the
    // origin. If a check fails here, Qt Test skips the test functions, so they can rely on both
    // tokens being present.
    void initTestCase()
    {
        QVERIFY2(m_cloud.start(), qPrintable(m_cloud.errorOutput()));
        m_api.setOrigin(m_cloud.origin());
        m_alice = m_api.signUp(QStringLiteral("alice@example.com"));
        m_bob = m_api.signUp(QStringLiteral("bob@example.com"));
        QVERIFY(!m_alice.idToken.isEmpty() && !m_bob.idToken.isEmpty());
    }

    // Covers one field for each value type and expects the stored JSON back unchanged, so a server
    // that normalises, rounds or retypes a value is caught by a single comparison.
    void typedValuesRoundTripExactly()
    {
        // The values are picked to expose lossy handling. 9007199254740993 is 2^53 + 1, which a
        // double would turn into 9007199254740992. The fractions 0.125, 52.5 and -13.25 are exact
        // in binary, so comparing them needs no tolerance. The timestamp has microseconds, which
        // would be lost in a date type limited to milliseconds.
        const QJsonObject fields {
            {QStringLiteral("nothing"), QJsonObject {{QStringLiteral("nullValue"), QJsonValue::Null}}},
            {QStringLiteral("flag"), QJsonObject {{QStringLiteral("booleanValue"), true}}},
            {QStringLiteral("big"), QJsonObject {{QStringLiteral("integerValue"), QStringLiteral("9007199254740993")}}},
            {QStringLiteral("ratio"), QJsonObject {{QStringLiteral("doubleValue"), 0.125}}},
            {QStringLiteral("when"),
                QJsonObject {{QStringLiteral("timestampValue"), QStringLiteral("2024-05-01T10:20:30.123456Z")}}},
            {QStringLiteral("text"), str(QStringLiteral("héllo ✓"))},
            {QStringLiteral("raw"), QJsonObject {{QStringLiteral("bytesValue"), QStringLiteral("AAEC/w==")}}},
            {QStringLiteral("ref"),
                QJsonObject {{QStringLiteral("referenceValue"),
                    DevCloudApi::documentName(QStringLiteral("users/x/devices/y"))}}},
            {QStringLiteral("place"),
                QJsonObject {{QStringLiteral("geoPointValue"),
                    QJsonObject {{QStringLiteral("latitude"), 52.5}, {QStringLiteral("longitude"), -13.25}}}}},
            {QStringLiteral("list"),
                QJsonObject {{QStringLiteral("arrayValue"),
                    QJsonObject {{QStringLiteral("values"), QJsonArray {integer(1), str(QStringLiteral("two"))}}}}}},
            {QStringLiteral("nested"),
                QJsonObject {{QStringLiteral("mapValue"),
                    QJsonObject {{QStringLiteral("fields"), QJsonObject {{QStringLiteral("inner"), integer(-7)}}}}}}},
        };
        const QString path = QStringLiteral("users/%1/things/all").arg(m_alice.uid);
        QCOMPARE(put(path, fields, m_alice.idToken).status, 200);
        const HttpResponse read = m_api.firestore("GET", path, m_alice.idToken);
        QCOMPARE(read.status, 200);
        // Object comparison ignores key order but not missing or additional keys, so a field added
        // by the server would fail here too.
        QCOMPARE(fieldsOf(read), fields);
        const QJsonObject document = DevCloudApi::json(read);
        QCOMPARE(document.value(QStringLiteral("name")).toString(), DevCloudApi::documentName(path));
        QVERIFY(!document.value(QStringLiteral("createTime")).toString().isEmpty());
        QVERIFY(!document.value(QStringLiteral("updateTime")).toString().isEmpty());
    }

    // Mask and body are combined in different ways: "battery" is in both and goes from 50 to 87,
    // "name" is in neither and stays, and "ignored" is only in the body and must not be stored.
    void patchWithMaskKeepsOtherFields()
    {
        const QString path = QStringLiteral("users/%1/devices/pc").arg(m_alice.uid);
        // Two leaves are needed to tell a merge from a replacement. The mask names nested.x alone,
        // so x goes from 1 to 9 while y must remain 2; replacing the whole map would lose y.
        const QJsonObject nested {{QStringLiteral("mapValue"),
            QJsonObject {{QStringLiteral("fields"),
                QJsonObject {{QStringLiteral("x"), integer(1)}, {QStringLiteral("y"), integer(2)}}}}}};
        QCOMPARE(put(path,
                     {{QStringLiteral("name"), str(QStringLiteral("Desk"))}, {QStringLiteral("battery"), integer(50)},
                         {QStringLiteral("gone"), str(QStringLiteral("soon"))}, {QStringLiteral("nested"), nested}},
                     m_alice.idToken)
                     .status,
            200);
        // Holds the whole document as it was before the patch, not just its creation time;
        // updateTime is taken from it further down as well.
        const QJsonObject createTime = DevCloudApi::json(m_api.firestore("GET", path, m_alice.idToken));

        // "gone" is named in the mask but absent from the body: it is removed.
        const HttpResponse patched = put(path,
            {{QStringLiteral("battery"), integer(87)},
                {QStringLiteral("nested"),
                    QJsonObject {{QStringLiteral("mapValue"),
                        QJsonObject {{QStringLiteral("fields"), QJsonObject {{QStringLiteral("x"), integer(9)}}}}}}},
                {QStringLiteral("ignored"), str(QStringLiteral("not in mask"))}},
            m_alice.idToken,
            QStringLiteral("?updateMask.fieldPaths=battery&updateMask.fieldPaths=nested.x&updateMask.fieldPaths=gone"));
        QCOMPARE(patched.status, 200);
        // The document is read again rather than taken from the PATCH answer, so the checks see
        // what was stored and not merely what was echoed.
        const QJsonObject fields = fieldsOf(m_api.firestore("GET", path, m_alice.idToken));
        QCOMPARE(fields.value(QStringLiteral("name")).toObject(), str(QStringLiteral("Desk")));
        QCOMPARE(fields.value(QStringLiteral("battery")).toObject(), integer(87));
        QVERIFY(!fields.contains(QStringLiteral("gone")));
        QVERIFY(!fields.contains(QStringLiteral("ignored")));
        const QJsonObject inner = fields.value(QStringLiteral("nested"))
                                      .toObject()
                                      .value(QStringLiteral("mapValue"))
                                      .toObject()
                                      .value(QStringLiteral("fields"))
                                      .toObject();
        QCOMPARE(inner.value(QStringLiteral("x")).toObject(), integer(9));
        QCOMPARE(inner.value(QStringLiteral("y")).toObject(), integer(2));
        // A patch changes an existing document, so its creation time must survive. A server that
        // deleted and recreated the document would show a new one.
        QCOMPARE(DevCloudApi::json(patched).value(QStringLiteral("createTime")),
            createTime.value(QStringLiteral("createTime")));
        // The times are compared as text. That matches chronological order only as long as both
        // stamps have the same layout, zone and number of digits.
        QVERIFY(DevCloudApi::json(patched).value(QStringLiteral("updateTime")).toString()
            > createTime.value(QStringLiteral("updateTime")).toString());
    }

    // Each row pairs a precondition in the query with the HTTP status and the RPC status name it
    // must produce. Both are needed: 400, for instance, is shared by FAILED_PRECONDITION here and
    // INVALID_ARGUMENT in malformedInputIsRefused().
    void preconditions_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("httpStatus");
        QTest::addColumn<QString>("rpcStatus");
        QTest::newRow("update of a missing document") << false << "?currentDocument.exists=true" << 404 << "NOT_FOUND";
        QTest::newRow("create over an existing one")
            << true << "?currentDocument.exists=false" << 409 << "ALREADY_EXISTS";
        // The document is written moments before the request, so its update time cannot be the one
        // in the year 2001 and the condition has to fail.
        QTest::newRow("stale update time")
            << true << "?currentDocument.updateTime=2001-01-01T00:00:00Z" << 400 << "FAILED_PRECONDITION";
    }

    void preconditions()
    {
        QFETCH(bool, existing);
        QFETCH(QString, query);
        QFETCH(int, httpStatus);
        QFETCH(QString, rpcStatus);
        // The row's name becomes the document id, with hyphens for spaces, as in
        // users/<uid>/pre/stale-update-time. Each row thus has a document of its own, and the
        // "missing document" row finds none left by another.
        const QString path = QStringLiteral("users/%1/pre/%2")
                                 .arg(m_alice.uid, QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
        if (existing)
            QCOMPARE(put(path, {{QStringLiteral("v"), integer(1)}}, m_alice.idToken).status, 200);
        const HttpResponse response = put(path, {{QStringLiteral("v"), integer(2)}}, m_alice.idToken, query);
        QCOMPARE(response.status, httpStatus);
        QCOMPARE(status(response), rpcStatus);
        const HttpResponse after = m_api.firestore("GET", path, m_alice.idToken);
        // The refused write carried v = 2. An existing document must still hold 1, and a missing
        // one must still be missing, which shows that the failed precondition stopped the write
        // instead of only changing the answer.
        QCOMPARE(after.status, existing ? 200 : 404);
        if (existing)
            QCOMPARE(fieldsOf(after).value(QStringLiteral("v")).toObject(), integer(1));
    }

    // Combines a plain field with one the server fills in, then checks that the time reported in
    // the answer, the time stored and the real time of the request agree.
    void serverTimestampsComeFromTheServer()
    {
        const QString path = QStringLiteral("users/%1/devices/stamped").arg(m_alice.uid);
        QJsonObject write
            = updateWrite(path, {{QStringLiteral("online"), QJsonObject {{QStringLiteral("booleanValue"), true}}}});
        // The mask lists "online" only. "lastSeenAt" comes from the transform and must be written
        // although the mask does not name it.
        write.insert(QStringLiteral("updateMask"),
            QJsonObject {{QStringLiteral("fieldPaths"), QJsonArray {QStringLiteral("online")}}});
        write.insert(QStringLiteral("updateTransforms"),
            QJsonArray {QJsonObject {{QStringLiteral("fieldPath"), QStringLiteral("lastSeenAt")},
                {QStringLiteral("setToServerValue"), QStringLiteral("REQUEST_TIME")}}});
        // The local times have millisecond resolution, so the window is widened by 1 ms on either
        // side; otherwise rounding of the server's finer stamp could put it just outside. The
        // comparison also assumes that test and server read the same clock.
        const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
        const HttpResponse response = commit({write}, m_alice.idToken);
        const QDateTime after = QDateTime::currentDateTimeUtc().addMSecs(1);
        QCOMPARE(response.status, 200);
        const QJsonObject result
            = DevCloudApi::json(response).value(QStringLiteral("writeResults")).toArray().first().toObject();
        const QString stamped = result.value(QStringLiteral("transformResults"))
                                    .toArray()
                                    .first()
                                    .toObject()
                                    .value(QStringLiteral("timestampValue"))
                                    .toString();
        // Text that is not a valid ISO date gives an invalid QDateTime. The raw string is passed
        // as the failure message so that the value received is visible.
        const QDateTime stampedTime = QDateTime::fromString(stamped, Qt::ISODateWithMs);
        QVERIFY2(stampedTime >= before && stampedTime <= after, qPrintable(stamped));
        const QJsonObject fields = fieldsOf(m_api.firestore("GET", path, m_alice.idToken));
        QCOMPARE(
            fields.value(QStringLiteral("lastSeenAt")).toObject().value(QStringLiteral("timestampValue")).toString(),
            stamped);
        QCOMPARE(
            fields.value(QStringLiteral("online")).toObject().value(QStringLiteral("booleanValue")).toBool(), true);
        // The write's update time must equal the commit time, since all writes in one commit take
        // effect at a single moment.
        QCOMPARE(result.value(QStringLiteral("updateTime")),
            DevCloudApi::json(response).value(QStringLiteral("commitTime")));
    }

    // "failure" does two jobs in the test: it selects which bad write is built and it is the
    // suffix of the document ids. A value other than "precondition" or "rules" ends in the branch
    // for a malformed value.
    void failingWriteLeavesNothingOfTheCommit_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<int>("httpStatus");
        QTest::newRow("precondition") << "precondition" << 404;
        QTest::newRow("rules") << "rules" << 403;
        QTest::newRow("bad value") << "value" << 400;
    }

    // A commit with two valid writes and one bad one must have no effect. Checking both a creation
    // and a deletion covers the two directions in which a partly applied commit could show.
    void failingWriteLeavesNothingOfTheCommit()
    {
        QFETCH(QString, failure);
        QFETCH(int, httpStatus);
        const QString kept = QStringLiteral("users/%1/atomic/kept-%2").arg(m_alice.uid, failure);
        const QString first = QStringLiteral("users/%1/atomic/first-%2").arg(m_alice.uid, failure);
        // Seeded outside the commit so that there is something for the commit's delete to remove
        // if it were wrongly applied.
        QCOMPARE(put(kept, {{QStringLiteral("v"), integer(1)}}, m_alice.idToken).status, 200);

        QJsonObject second;
        if (failure == QStringLiteral("precondition")) {
            second = updateWrite(
                QStringLiteral("users/%1/atomic/missing").arg(m_alice.uid), {{QStringLiteral("v"), integer(3)}});
            // The document is never created, so requiring it to exist fails the commit with 404.
            second.insert(QStringLiteral("currentDocument"), QJsonObject {{QStringLiteral("exists"), true}});
        } else if (failure == QStringLiteral("rules")) {
            // Well formed and unconditional, but under Bob's uid while the commit carries Alice's
            // token, so only the rules can refuse it.
            second
                = updateWrite(QStringLiteral("users/%1/atomic/x").arg(m_bob.uid), {{QStringLiteral("v"), integer(3)}});
        } else {
            // The path is Alice's own, which leaves the integer text as the only reason for
            // refusal. "12abc" starts with digits, so a parser that stops at the first bad
            // character would accept it as 12.
            second = updateWrite(QStringLiteral("users/%1/atomic/y").arg(m_alice.uid),
                {{QStringLiteral("v"), QJsonObject {{QStringLiteral("integerValue"), QStringLiteral("12abc")}}}});
        }
        // The bad write comes last on purpose. A server that applied entries one by one would
        // already have created "first" and deleted "kept" before reaching it, and the two reads
        // below would show that.
        const QJsonArray writes {updateWrite(first, {{QStringLiteral("v"), integer(2)}}),
            QJsonObject {{QStringLiteral("delete"), DevCloudApi::documentName(kept)}}, second};
        const HttpResponse response = commit(writes, m_alice.idToken);
        QCOMPARE(response.status, httpStatus);
        QCOMPARE(m_api.firestore("GET", first, m_alice.idToken).status, 404);
        QCOMPARE(m_api.firestore("GET", kept, m_alice.idToken).status, 200);
    }

    // BOB and ALICE in the paths are placeholders that the test replaces with the real uids. The
    // methods are wrapped in QByteArray because a bare literal is stored as a QString, which would
    // not match the column's type.
    void rulesRefuseOtherUsersData_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("read someone's document") << QByteArray("GET") << "users/BOB/devices/pc" << true;
        QTest::newRow("write someone's document") << QByteArray("PATCH") << "users/BOB/devices/pc" << true;
        QTest::newRow("delete someone's document") << QByteArray("DELETE") << "users/BOB/devices/pc" << true;
        QTest::newRow("list every user") << QByteArray("GET") << "users" << true;
        QTest::newRow("someone's collection") << QByteArray("GET") << "users/BOB/devices" << true;
        QTest::newRow("another top-level collection") << QByteArray("PATCH") << "secrets/one" << true;
        // The path would be allowed with Alice's token, so this row isolates the missing sign-in
        // as the reason for refusal.
        QTest::newRow("own document without a token") << QByteArray("GET") << "users/ALICE/devices/pc" << false;
    }

    void rulesRefuseOtherUsersData()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(bool, signedIn);
        // Bob's document is written anew for each row, so the final check starts from v = 1
        // whatever the earlier rows did, and the read, write and delete rows have a real target.
        QCOMPARE(put(QStringLiteral("users/%1/devices/pc").arg(m_bob.uid), {{QStringLiteral("v"), integer(1)}},
                     m_bob.idToken)
                     .status,
            200);
        path.replace(QStringLiteral("BOB"), m_bob.uid).replace(QStringLiteral("ALICE"), m_alice.uid);
        // Stays empty for GET and DELETE, which are sent without a body. Only PATCH carries
        // fields, with 666 as a value that would stand out from the seeded 1 if the write got
        // through.
        std::optional<QJsonObject> body;
        if (method == "PATCH")
            body = QJsonObject {{QStringLiteral("fields"), QJsonObject {{QStringLiteral("v"), integer(666)}}}};
        const HttpResponse response = m_api.firestore(method, path, signedIn ? m_alice.idToken : QString(), body);
        QCOMPARE(response.status, 403);
        QCOMPARE(DevCloudApi::json(response)
                     .value(QStringLiteral("error"))
                     .toObject()
                     .value(QStringLiteral("message"))
                     .toString(),
            QStringLiteral("Missing or insufficient permissions."));
        QCOMPARE(status(response), QStringLiteral("PERMISSION_DENIED"));
        // Read with Bob's own token, since Alice's would be refused. It shows that neither the
        // PATCH nor the DELETE row touched the document.
        QCOMPARE(fieldsOf(m_api.firestore("GET", QStringLiteral("users/%1/devices/pc").arg(m_bob.uid), m_bob.idToken))
                     .value(QStringLiteral("v"))
                     .toObject(),
            integer(1));
    }

    // Follows a transfer session through creation, joining, reading, expiry and deletion. The
    // steps build on each other: the same document is first open and then joined, and the answers
    // expected for it change at that point.
    void transferSessionsAreCreatedOnceAndJoinedOnce()
    {
        // A third account is needed because Alice and Bob become the two ends of the session;
        // someone signed in but not involved must lose access once it is joined.
        const DevCloudApi::Account carol = m_api.signUp(QStringLiteral("carol-sessions@example.com"));
        // Takes an offset from the present time in seconds. A negative one gives a moment already
        // past, which makes an expired session without waiting.
        const auto stamp = [](qint64 secondsFromNow) {
            return QJsonObject {{QStringLiteral("timestampValue"),
                QDateTime::currentDateTimeUtc().addSecs(secondsFromNow).toString(Qt::ISODateWithMs)}};
        };
        const QJsonObject none {{QStringLiteral("nullValue"), QJsonValue::Null}};
        // The joiner is stored as an explicit null rather than left out, which marks the session
        // as still open. The creator is a parameter so that a caller can also claim to be somebody
        // else.
        const auto session = [&](const QString &creator, qint64 expiresIn) {
            return QJsonObject {{QStringLiteral("creatorUid"), str(creator)}, {QStringLiteral("joinerUid"), none},
                {QStringLiteral("expiresAt"), stamp(expiresIn)}};
        };
        // Tries to join as "joiner" with a token that may belong to another user. The mask limits
        // the write to the two joiner fields, so creator and expiry stay as they are, and
        // exists=true keeps a join from creating a session.
        const auto join = [&](const QString &path, const QString &joiner, const QString &token) {
            return put(path, {{QStringLiteral("joinerUid"), str(joiner)}, {QStringLiteral("joinerName"), str(joiner)}},
                token,
                QStringLiteral("?updateMask.fieldPaths=joinerUid&updateMask.fieldPaths=joinerName"
                               "&currentDocument.exists=true"))
                .status;
        };
        const auto read
            = [&](const QString &path, const QString &token) { return m_api.firestore("GET", path, token).status; };
        const QString open = QStringLiteral("transferSessions/OPEN2345");

        // Only the creator creates, never already joined, never over someone else's session.
        QCOMPARE(
            put(QStringLiteral("transferSessions/FAKE2345"), session(m_alice.uid, 900), m_bob.idToken).status, 403);
        // Valid apart from the joiner already being set, so the refusal must come from that field.
        QJsonObject bornJoined = session(m_alice.uid, 900);
        bornJoined.insert(QStringLiteral("joinerUid"), str(m_bob.uid));
        QCOMPARE(put(QStringLiteral("transferSessions/BORN2345"), bornJoined, m_alice.idToken).status, 403);
        QCOMPARE(put(open, session(m_alice.uid, 900), m_alice.idToken).status, 200);
        // Bob names himself as the creator, which would be fine for a new session. It is refused
        // because the id is taken; accepting it would replace Alice's session with his.
        QCOMPARE(put(open, session(m_bob.uid, 900), m_bob.idToken).status, 403);
        // Permission on a session does not extend to documents below it, not even for its creator.
        QCOMPARE(put(open + QStringLiteral("/notes/n1"), session(m_alice.uid, 900), m_alice.idToken).status, 403);

        // An open session is read by anyone signed in; joining sets only one's own uid.
        QCOMPARE(read(open, carol.idToken), 200);
        // An empty token stands for a caller who is not signed in; knowing the session's id is not
        // enough.
        QCOMPARE(read(open, QString()), 403);
        // Bob's token with Carol's uid: nobody may enter another user as the joiner.
        QCOMPARE(join(open, carol.uid, m_bob.idToken), 403);
        QCOMPARE(join(open, m_alice.uid, m_alice.idToken), 403); // the creator does not join
        // The session is still open at this point, yet a possible joiner may not change who
        // created it.
        QCOMPARE(put(open, {{QStringLiteral("creatorUid"), str(m_bob.uid)}}, m_bob.idToken,
                     QStringLiteral("?updateMask.fieldPaths=creatorUid"))
                     .status,
            403);
        QCOMPARE(join(open, m_bob.uid, m_bob.idToken), 200);
        QCOMPARE(join(open, carol.uid, carol.idToken), 403); // once
        // The joiner repeating his own join is refused as well, so a client that retries after
        // losing the first answer must expect 403.
        QCOMPARE(join(open, m_bob.uid, m_bob.idToken), 403);

        // Once joined, only its two ends read it; nobody lists the sessions.
        QCOMPARE(read(open, m_alice.idToken), 200);
        QCOMPARE(read(open, m_bob.idToken), 200);
        // The same read gave Carol 200 while the session was open, so the rule depends on the
        // stored joiner and not only on the path.
        QCOMPARE(read(open, carol.idToken), 403);
        QCOMPARE(m_api.firestore("GET", QStringLiteral("transferSessions"), carol.idToken).status, 403);
        // A query without a filter asks for the same data as the listing above by another route,
        // so it must be refused in the same way.
        const QJsonObject everything {{QStringLiteral("from"),
            QJsonArray {QJsonObject {{QStringLiteral("collectionId"), QStringLiteral("transferSessions")}}}}};
        QCOMPARE(m_api
                     .firestore("POST", QStringLiteral(":runQuery"), carol.idToken,
                         QJsonObject {{QStringLiteral("structuredQuery"), everything}})
                     .status,
            403);

        // Past its expiry nobody joins; the creator ends a session, nobody else does.
        const QString old = QStringLiteral("transferSessions/OLD23456");
        // Creating a session that expired 60 seconds ago is accepted; the expiry is enforced when
        // someone tries to join.
        QCOMPARE(put(old, session(m_alice.uid, -60), m_alice.idToken).status, 200);
        QCOMPARE(join(old, m_bob.uid, m_bob.idToken), 403);
        // Bob's attempt comes before Alice's, while the session still exists. In the reverse order
        // his request would no longer test who may delete.
        QCOMPARE(m_api.firestore("DELETE", old, m_bob.idToken).status, 403);
        QCOMPARE(m_api.firestore("DELETE", old, m_alice.idToken).status, 200);
    }

    // Bodies are raw bytes so that rows can hold broken JSON or shapes the object builders would
    // not produce. Each row has one defect, so an acceptance points at the check that is lacking.
    void malformedInputIsRefused_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("not json") << QByteArray("PATCH") << "users/ALICE/bad/a" << QByteArray("{\"fields\": ");
        QTest::newRow("integer text") << QByteArray("PATCH") << "users/ALICE/bad/a"
                                      << QByteArray(R"({"fields":{"n":{"integerValue":"seven"}}})");
        // A value must carry exactly one type tag. Both tags are valid on their own, so a parser
        // that takes the first one it knows would let this pass.
        QTest::newRow("two types") << QByteArray("PATCH") << "users/ALICE/bad/a"
                                   << QByteArray(R"({"fields":{"n":{"integerValue":"1","stringValue":"x"}}})");
        QTest::newRow("unknown type") << QByteArray("PATCH") << "users/ALICE/bad/a"
                                      << QByteArray(R"({"fields":{"n":{"numberValue":1}}})");
        // The inner array is empty and otherwise valid; what is refused is an array directly
        // inside another array.
        QTest::newRow("array in array") << QByteArray("PATCH") << "users/ALICE/bad/a"
                                        << QByteArray(
                                               R"({"fields":{"n":{"arrayValue":{"values":[{"arrayValue":{}}]}}}})");
        QTest::newRow("bad timestamp") << QByteArray("PATCH") << "users/ALICE/bad/a"
                                       << QByteArray(R"({"fields":{"t":{"timestampValue":"yesterday"}}})");
        QTest::newRow("fields not an object")
            << QByteArray("PATCH") << "users/ALICE/bad/a" << QByteArray(R"({"fields":[1,2]})");
        QTest::newRow("writes not a list") << QByteArray("POST") << ":commit" << QByteArray(R"({"writes":{"a":1}})");
        QTest::newRow("write without operation")
            << QByteArray("POST") << ":commit" << QByteArray(R"({"writes":[{"nothing":true}]})");
        QTest::newRow("query without structuredQuery")
            << QByteArray("POST") << "users/ALICE:runQuery" << QByteArray(R"({"where":1})");
        QTest::newRow("unknown filter op")
            << QByteArray("POST") << "users/ALICE:runQuery"
            << QByteArray(
                   R"({"structuredQuery":{"from":[{"collectionId":"d"}],"where":{"fieldFilter":{"field":{"fieldPath":"a"},"op":"LIKE","value":{"stringValue":"x"}}}}})");
    }

    void malformedInputIsRefused()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        path.replace(QStringLiteral("ALICE"), m_alice.uid);
        // Operations on the root, such as ":commit", attach directly to ".../documents", while
        // document paths need a slash: ".../documents:commit" against
        // ".../documents/users/<uid>/bad/a".
        const QString separator = path.startsWith(u':') ? QString() : QStringLiteral("/");
        // Uses send() because the body must go out byte for byte, whereas firestore() is given a
        // JSON object. The full path and the headers therefore have to be written out here.
        const HttpResponse response = m_api.send(method,
            QStringLiteral("/firestore.googleapis.com/v1/projects/velstrom-dev/databases/(default)/documents")
                + separator + path,
            body, {{"Authorization", "Bearer " + m_alice.idToken.toUtf8()}, {"Content-Type", "application/json"}});
        QCOMPARE(response.status, 400);
        // Works for each row, including the queries, because status() accepts the error either as
        // an object or inside an array.
        QCOMPARE(status(response), QStringLiteral("INVALID_ARGUMENT"));
        // All the PATCH rows aim at this one document and none may create it, so it must be absent
        // after each row.
        QCOMPARE(
            m_api.firestore("GET", QStringLiteral("users/%1/bad/a").arg(m_alice.uid), m_alice.idToken).status, 404);
    }

    // Runs from an ordered query that is refused for want of an index, through registering that
    // index, to filters, an empty result and paging, all on the same four documents.
    void queriesFilterOrderAndLimit()
    {
        const QString base = QStringLiteral("users/%1/fleet/").arg(m_alice.uid);
        // Id, kind and rank. "b" has the highest rank but another kind, so it shows up if the
        // filter is ignored; the ranks do not follow the ids, so a result left in id order is
        // noticed.
        const QList<std::tuple<QString, QString, int>> rows {{QStringLiteral("a"), QStringLiteral("pc"), 3},
            {QStringLiteral("b"), QStringLiteral("phone"), 9}, {QStringLiteral("c"), QStringLiteral("pc"), 7},
            {QStringLiteral("d"), QStringLiteral("pc"), 5}};
        for (const auto &[id, kind, rank] : rows)
            QCOMPARE(put(base + id, {{QStringLiteral("kind"), str(kind)}, {QStringLiteral("rank"), integer(rank)}},
                         m_alice.idToken)
                         .status,
                200);
        const auto query = [&](const QJsonObject &structured) {
            return m_api.firestore("POST", QStringLiteral("users/%1:runQuery").arg(m_alice.uid), m_alice.idToken,
                QJsonObject {{QStringLiteral("structuredQuery"), structured}});
        };
        const auto equal = [](const QString &field, const QJsonObject &value) {
            return QJsonObject {{QStringLiteral("fieldFilter"),
                QJsonObject {{QStringLiteral("field"), QJsonObject {{QStringLiteral("fieldPath"), field}}},
                    {QStringLiteral("op"), QStringLiteral("EQUAL")}, {QStringLiteral("value"), value}}}};
        };
        const QJsonArray from {QJsonObject {{QStringLiteral("collectionId"), QStringLiteral("fleet")}}};
        // Of the "pc" rows c has 7, d has 5 and a has 3. Descending order with a limit of 2 must
        // therefore give c, then d, and cut off a.
        const QJsonObject ranked {{QStringLiteral("from"), from},
            {QStringLiteral("where"), equal(QStringLiteral("kind"), str(QStringLiteral("pc")))},
            {QStringLiteral("orderBy"),
                QJsonArray {QJsonObject {
                    {QStringLiteral("field"), QJsonObject {{QStringLiteral("fieldPath"), QStringLiteral("rank")}}},
                    {QStringLiteral("direction"), QStringLiteral("DESCENDING")}}}},
            {QStringLiteral("limit"), 2}};
        // Equality on one field, order on another: like production, not without a composite index.
        const HttpResponse unindexed = query(ranked);
        QCOMPARE(unindexed.status, 400);
        const QJsonObject error
            = DevCloudApi::jsonArray(unindexed).first().toObject().value(QStringLiteral("error")).toObject();
        QCOMPARE(error.value(QStringLiteral("status")).toString(), QStringLiteral("FAILED_PRECONDITION"));
        // Everything after "create_composite=" is taken as the encoded index definition, so the
        // message must end with it. If the marker is absent the text is empty, and the checks on
        // the decoded object fail.
        const QString link
            = error.value(QStringLiteral("message")).toString().section(QStringLiteral("create_composite="), 1);
        const QJsonObject wanted
            = QJsonDocument::fromJson(QByteArray::fromBase64(link.toLatin1(), QByteArray::Base64UrlEncoding)).object();
        QCOMPARE(wanted.value(QStringLiteral("collectionGroup")).toString(), QStringLiteral("fleet"));
        QCOMPARE(wanted.value(QStringLiteral("fields")).toArray().size(), 2);
        // The index it names is the one that serves it; its reverse serves too.
        QCOMPARE(m_api.postJson(QStringLiteral("/_dev/indexes"), wanted).status, 200);
        const HttpResponse response = query(ranked);
        QCOMPARE(response.status, 200);
        QStringList names;
        // Keeps only the last segment of each resource name, which is the document id, in the
        // order the rows arrive.
        for (const QJsonValue &row : DevCloudApi::jsonArray(response))
            names << row.toObject()
                         .value(QStringLiteral("document"))
                         .toObject()
                         .value(QStringLiteral("name"))
                         .toString()
                         .section(u'/', -1);
        QCOMPARE(names, (QStringList {QStringLiteral("c"), QStringLiteral("d")}));

        // Kind "pc" matches a, c and d, and rank 5 matches d alone, so d is the only document that
        // satisfies both.
        const QJsonObject both {{QStringLiteral("compositeFilter"),
            QJsonObject {{QStringLiteral("op"), QStringLiteral("AND")},
                {QStringLiteral("filters"),
                    QJsonArray {equal(QStringLiteral("kind"), str(QStringLiteral("pc"))),
                        equal(QStringLiteral("rank"), integer(5))}}}}};
        const QJsonArray one
            = DevCloudApi::jsonArray(query({{QStringLiteral("from"), from}, {QStringLiteral("where"), both}}));
        QCOMPARE(one.size(), 1);
        // The size alone proves little, because a query without matches also answers with one row,
        // as the next check shows. The document's name has to be looked at too.
        QVERIFY(one.first()
                    .toObject()
                    .value(QStringLiteral("document"))
                    .toObject()
                    .value(QStringLiteral("name"))
                    .toString()
                    .endsWith(QStringLiteral("/fleet/d")));

        const QJsonArray none = DevCloudApi::jsonArray(query({{QStringLiteral("from"), from},
            {QStringLiteral("where"), equal(QStringLiteral("kind"), str(QStringLiteral("tv")))}}));
        // No match does not mean an empty array: there is one row that has a read time and no
        // document. Code reading results must test for "document" before using a row.
        QCOMPARE(none.size(), 1);
        QVERIFY(!none.first().toObject().contains(QStringLiteral("document")));
        QVERIFY(none.first().toObject().contains(QStringLiteral("readTime")));

        // Four documents with a page size of 3 need two pages. The first is full and must hand out
        // a token, and the second holds just d, the last by id.
        const HttpResponse page1
            = m_api.firestore("GET", QStringLiteral("users/%1/fleet?pageSize=3").arg(m_alice.uid), m_alice.idToken);
        QCOMPARE(DevCloudApi::json(page1).value(QStringLiteral("documents")).toArray().size(), 3);
        const QString token = DevCloudApi::json(page1).value(QStringLiteral("nextPageToken")).toString();
        QVERIFY(!token.isEmpty());
        // The token is opaque and may contain characters that have a meaning in a query string, so
        // it is percent-encoded before being put in the URL.
        const HttpResponse page2 = m_api.firestore("GET",
            QStringLiteral("users/%1/fleet?pageSize=3&pageToken=%2")
                .arg(m_alice.uid, QString::fromLatin1(QUrl::toPercentEncoding(token))),
            m_alice.idToken);
        const QJsonArray rest = DevCloudApi::json(page2).value(QStringLiteral("documents")).toArray();
        QCOMPARE(rest.size(), 1);
        QVERIFY(rest.first().toObject().value(QStringLiteral("name")).toString().endsWith(QStringLiteral("/fleet/d")));
    }

    // Whether an index is needed depends on the shape of the query, not on the data, so the
    // collection may stay empty. It is deliberately not "fleet", whose registered index on kind
    // and rank could serve some of these queries and change the expected answer.
    void compoundQueriesNeedAnIndex_data()
    {
        QTest::addColumn<QJsonObject>("structured");
        QTest::addColumn<bool>("needsIndex");
        const auto filter = [](const QString &field, const QString &op, const QJsonObject &value) {
            return QJsonObject {{QStringLiteral("fieldFilter"),
                QJsonObject {{QStringLiteral("field"), QJsonObject {{QStringLiteral("fieldPath"), field}}},
                    {QStringLiteral("op"), op}, {QStringLiteral("value"), value}}}};
        };
        const auto order = [](const QString &field, const QString &direction) {
            return QJsonObject {{QStringLiteral("field"), QJsonObject {{QStringLiteral("fieldPath"), field}}},
                {QStringLiteral("direction"), direction}};
        };
        const auto both = [](const QJsonObject &a, const QJsonObject &b) {
            return QJsonObject {{QStringLiteral("compositeFilter"),
                QJsonObject {
                    {QStringLiteral("op"), QStringLiteral("AND")}, {QStringLiteral("filters"), QJsonArray {a, b}}}}};
        };
        // Clauses that are empty are left out entirely, so a row with only an order sends no
        // "where" and a row with only a filter sends no "orderBy".
        const auto query = [](const QJsonObject &where, const QJsonArray &orders) {
            QJsonObject structured {{QStringLiteral("from"),
                QJsonArray {QJsonObject {{QStringLiteral("collectionId"), QStringLiteral("garage")}}}}};
            if (!where.isEmpty())
                structured.insert(QStringLiteral("where"), where);
            if (!orders.isEmpty())
                structured.insert(QStringLiteral("orderBy"), orders);
            return structured;
        };
        const QJsonObject pc = filter(QStringLiteral("kind"), QStringLiteral("EQUAL"), str(QStringLiteral("pc")));
        const QJsonObject above = filter(QStringLiteral("rank"), QStringLiteral("GREATER_THAN"), integer(1));
        const QJsonObject five = filter(QStringLiteral("rank"), QStringLiteral("EQUAL"), integer(5));
        const QJsonObject rankUp = order(QStringLiteral("rank"), QStringLiteral("ASCENDING"));
        // Two fields but equality on both, which is served without a composite index. Swapping the
        // second for a range, as in "equality and range" below, is what makes one necessary.
        QTest::newRow("equalities only") << query(both(pc, five), {}) << false;
        QTest::newRow("one ordered field")
            << query({}, {order(QStringLiteral("rank"), QStringLiteral("DESCENDING"))}) << false;
        QTest::newRow("range and order on one field") << query(above, {rankUp}) << false;
        QTest::newRow("equality and range") << query(both(pc, above), {}) << true;
        QTest::newRow("two orders") << query({}, {order(QStringLiteral("kind"), QStringLiteral("ASCENDING")), rankUp})
                                    << true;
    }

    void compoundQueriesNeedAnIndex()
    {
        QFETCH(QJsonObject, structured);
        QFETCH(bool, needsIndex);
        const HttpResponse response = m_api.firestore("POST", QStringLiteral("users/%1:runQuery").arg(m_alice.uid),
            m_alice.idToken, QJsonObject {{QStringLiteral("structuredQuery"), structured}});
        // The answer to a query is an array whether it succeeds or fails, so the frame is checked
        // before the status. The body is printed on failure.
        QVERIFY2(QJsonDocument::fromJson(response.body).isArray(), response.body.constData());
        QCOMPARE(response.status, needsIndex ? 400 : 200);
    }

    void errorsAndNotFoundsLookLikeProduction()
    {
        // The placeholders are project, database and what follows "users/". Spelling out the whole
        // address lets the test vary the project and database.
        const QString documents
            = QStringLiteral("/firestore.googleapis.com/v1/projects/%1/databases/%2/documents/users/%3");
        const HttpHeaders auth {{"Authorization", "Bearer " + m_alice.idToken.toUtf8()}};
        // The document itself.
        const HttpResponse missing = m_api.send("GET",
            documents.arg(
                QStringLiteral("velstrom-dev"), QStringLiteral("(default)"), m_alice.uid + QStringLiteral("/x/none")),
            std::nullopt, auth);
        QCOMPARE(missing.status, 404);
        QCOMPARE(status(missing), QStringLiteral("NOT_FOUND"));
        // The message must give the full resource name of the document, so that a missing document
        // can be told from a missing project or database, which is also NOT_FOUND.
        QVERIFY(DevCloudApi::json(missing)
                    .value(QStringLiteral("error"))
                    .toObject()
                    .value(QStringLiteral("message"))
                    .toString()
                    .contains(DevCloudApi::documentName(QStringLiteral("users/%1/x/none").arg(m_alice.uid))));
        // Another project or database: NOT_FOUND that names them, not the document.
        for (const auto &[project, database] : {std::pair {QStringLiteral("elsewhere"), QStringLiteral("(default)")},
                 std::pair {QStringLiteral("velstrom-dev"), QStringLiteral("other")}}) {
            const HttpResponse response
                = m_api.send("GET", documents.arg(project, database, m_alice.uid), std::nullopt, auth);
            QCOMPARE(response.status, 404);
            QCOMPARE(status(response), QStringLiteral("NOT_FOUND"));
            // Each pair has just one wrong part, and the message must contain that part:
            // "elsewhere" in the first case and "other" in the second.
            QVERIFY(DevCloudApi::json(response)
                        .value(QStringLiteral("error"))
                        .toObject()
                        .value(QStringLiteral("message"))
                        .toString()
                        .contains(project == u"elsewhere" ? project : database));
        }
        // A wrong address: the front end's page.
        const HttpResponse page
            = m_api.send("GET", QStringLiteral("/firestore.googleapis.com/v2/nothing"), std::nullopt, auth);
        QCOMPARE(page.status, 404);
        QVERIFY(page.body.startsWith("<!DOCTYPE html>"));
        // The body is not JSON at all, so a client cannot count on finding an error object in
        // every 404.
        QVERIFY(QJsonDocument::fromJson(page.body).isNull());
    }

    // Queues two faults and uses them up in order: two requests get 503, the third gets the 504
    // page and the fourth succeeds. A Firestore request added in between would shift this
    // sequence, and a fault left over would hit a later test.
    void transientFailuresOnDemand()
    {
        const QString path = QStringLiteral("users/%1/flaky/a").arg(m_alice.uid);
        // The document is written before any fault is queued; afterwards this request would itself
        // use one up.
        QCOMPARE(put(path, {{QStringLiteral("v"), integer(1)}}, m_alice.idToken).status, 200);
        QCOMPARE(m_api
                     .postJson(QStringLiteral("/_dev/faults"),
                         {{QStringLiteral("service"), QStringLiteral("firestore")}, {QStringLiteral("status"), 503},
                             {QStringLiteral("count"), 2}, {QStringLiteral("pathContains"), QStringLiteral("/flaky/")}})
                     .status,
            200);
        // Without a count this fault applies to one request, and without "pathContains" it is not
        // tied to a path. It waits until the two 503 answers have been given.
        QCOMPARE(m_api
                     .postJson(QStringLiteral("/_dev/faults"),
                         {{QStringLiteral("service"), QStringLiteral("firestore")}, {QStringLiteral("status"), 504},
                             {QStringLiteral("html"), true}})
                     .status,
            200);
        const HttpResponse first = m_api.firestore("GET", path, m_alice.idToken);
        QCOMPARE(first.status, 503);
        QCOMPARE(status(first), QStringLiteral("UNAVAILABLE"));
        // The path contains "/flaky/", so this takes the second 503. A query reports its error
        // inside an array, and the injected fault must keep to that frame.
        const HttpResponse framed
            = m_api.firestore("POST", QStringLiteral("users/%1/flaky/a:runQuery").arg(m_alice.uid), m_alice.idToken,
                QJsonObject {{QStringLiteral("structuredQuery"),
                    QJsonObject {{QStringLiteral("from"),
                        QJsonArray {QJsonObject {{QStringLiteral("collectionId"), QStringLiteral("a")}}}}}}});
        QCOMPARE(framed.status, 503);
        QCOMPARE(DevCloudApi::jsonArray(framed)
                     .first()
                     .toObject()
                     .value(QStringLiteral("error"))
                     .toObject()
                     .value(QStringLiteral("status"))
                     .toString(),
            QStringLiteral("UNAVAILABLE"));
        const HttpResponse page = m_api.firestore("GET", path, m_alice.idToken);
        QCOMPARE(page.status, 504);
        QVERIFY(page.body.startsWith("<!DOCTYPE html>"));
        // The stored document is served again, so both faults are spent and neither altered the
        // data.
        QCOMPARE(m_api.firestore("GET", path, m_alice.idToken).status, 200);

        // Incomplete fault descriptions are refused, one lacking a service and one naming "mail"
        // without a status. A refused one must not be queued, or it could disturb the test that
        // follows.
        QCOMPARE(m_api.postJson(QStringLiteral("/_dev/faults"), {{QStringLiteral("status"), 404}}).status, 400);
        QCOMPARE(m_api.postJson(QStringLiteral("/_dev/faults"), {{QStringLiteral("service"), QStringLiteral("mail")}})
                     .status,
            400);
    }

    // The first read after the deletion must answer like one for a document that never existed,
    // with the status name as well as the HTTP code.
    void deleteRemovesTheDocument()
    {
        const QString path = QStringLiteral("users/%1/devices/old").arg(m_alice.uid);
        QCOMPARE(put(path, {{QStringLiteral("v"), integer(1)}}, m_alice.idToken).status, 200);
        QCOMPARE(m_api.firestore("DELETE", path, m_alice.idToken).status, 200);
        const HttpResponse gone = m_api.firestore("GET", path, m_alice.idToken);
        QCOMPARE(gone.status, 404);
        QCOMPARE(status(gone), QStringLiteral("NOT_FOUND"));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The .moc include has to follow
// the class because the Q_OBJECT class is defined in this source file; without it the meta-object
// code would be missing at link time.
QTEST_GUILESS_MAIN(TestDevCloudDocuments)
#include "test_devcloud_documents.moc"
