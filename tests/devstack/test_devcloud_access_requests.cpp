// Access requests and account deletion of the development cloud's functions, over HTTP.
#include "devcloud_in_process.h"
#include "devcloud_test_api.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QUrl>

using namespace velstrom;
using namespace velstrom::testing;

namespace {
// Shared by makeUser() and the last sign-in of the deletion test, which must fail because the
// account is gone and not because of a wrong password.
const QString kPassword = QStringLiteral("secret-pass");
const QString kBucket = QStringLiteral("velstrom-dev.appspot.com");

// Firestore's REST form of a text value, as in {"stringValue": "Gaming PC"}.
QJsonObject stringField(const QString &text)
{
    return {{QStringLiteral("stringValue"), text}};
}
} // namespace

// The tests share one cloud and two accounts and run in the order they are declared. Each test
// that makes requests to m_owner leaves that list empty again, because the next one expects to
// find exactly one pending request. A new test has to keep to this.
class TestDevCloudAccessRequests : public QObject {
    Q_OBJECT

private:
    struct User {
        QString uid;
        QString email;
        QString idToken;
    };

    // Creates the account through the development route, which can set a display name and a fixed
    // uid, and then signs in to get the id token the functions ask for.
    User makeUser(const QString &email, const QString &name, const QString &uid = {})
    {
        QJsonObject body {{QStringLiteral("email"), email}, {QStringLiteral("password"), kPassword},
            {QStringLiteral("displayName"), name}};
        // Sent only when given; the uid is otherwise read from the sign-in answer.
        if (!uid.isEmpty())
            body.insert(QStringLiteral("uid"), uid);
        const HttpResponse created = m_api.postJson(QStringLiteral("/_dev/users"), body);
        // Aborts the run, as the later steps cannot work without the account. QVERIFY is no option
        // here because it returns without a value.
        if (created.status != 200)
            qFatal("could not create %s: %s", qPrintable(email), created.body.constData());
        const QJsonObject signIn = DevCloudApi::json(m_api.auth(QStringLiteral("accounts:signInWithPassword"),
            {{QStringLiteral("email"), email}, {QStringLiteral("password"), kPassword},
                {QStringLiteral("returnSecureToken"), true}}));
        return {signIn.value(QStringLiteral("localId")).toString(), email,
            signIn.value(QStringLiteral("idToken")).toString()};
    }

    // The functions answer below /api/ under their own name. An empty token sends the call without
    // an Authorization header.
    HttpResponse call(const QString &function, const QJsonObject &body, const QString &idToken)
    {
        return m_api.postJson(QStringLiteral("/api/") + function, body, idToken);
    }

    // Separate from call(), which can only POST, while this function accepts GET.
    HttpResponse listRequests(const QString &idToken)
    {
        HttpHeaders headers;
        if (!idToken.isEmpty())
            headers.append({"Authorization", "Bearer " + idToken.toUtf8()});
        return m_api.send("GET", QStringLiteral("/api/listDeviceAccessRequests"), std::nullopt, headers);
    }

    // A failed listing aborts, so an error cannot be mistaken for an empty list.
    QJsonArray pendingFor(const User &owner)
    {
        const HttpResponse response = listRequests(owner.idToken);
        if (response.status != 200)
            qFatal("list failed: %s", response.body.constData());
        return DevCloudApi::json(response).value(QStringLiteral("requests")).toArray();
    }

    // Writes through the development route without a token, so a test can place documents under
    // any user. The name is wrapped in Firestore's field form.
    void writeDocument(const QString &path, const QString &name)
    {
        const HttpResponse put = m_api.send("PUT", QStringLiteral("/_dev/documents/") + path,
            QJsonDocument(
                QJsonObject {{QStringLiteral("fields"), QJsonObject {{QStringLiteral("name"), stringField(name)}}}})
                .toJson(QJsonDocument::Compact),
            {{"Content-Type", "application/json"}});
        QCOMPARE(put.status, 200);
    }

    // Used as a test for existence: 200 when the document is there, 404 when not. It needs no
    // token, so it still works for the documents of a deleted account.
    int documentStatus(const QString &path)
    {
        return m_api.send("GET", QStringLiteral("/_dev/documents/") + path).status;
    }

    // The slashes of the object name must be encoded, as the name is a single value:
    // "profile_photos/leaver.jpg" is sent as "profile_photos%2Fleaver.jpg". Both values go into
    // one arg() call, which does not search inserted text for place markers, so the "%2F" stays
    // intact.
    HttpResponse upload(const User &user, const QString &name)
    {
        return m_api.send("POST",
            QStringLiteral("/v0/b/%1/o?name=%2").arg(kBucket, QString::fromLatin1(QUrl::toPercentEncoding(name))),
            QByteArray("image bytes"),
            {{"Authorization", "Firebase " + user.idToken.toUtf8()}, {"Content-Type", "image/jpeg"}});
    }

    // alt=media asks for the content instead of the description. The reader is passed in because
    // the token of a deleted account cannot be used to look for its files.
    int objectStatus(const User &reader, const QString &name)
    {
        return m_api
            .send("GET",
                QStringLiteral("/v0/b/%1/o/%2?alt=media")
                    .arg(kBucket, QString::fromLatin1(QUrl::toPercentEncoding(name))),
                std::nullopt, {{"Authorization", "Firebase " + reader.idToken.toUtf8()}})
            .status;
    }

    InProcessDevCloud m_cloud;
    DevCloudApi m_api;
    User m_owner;
    User m_friend;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_cloud.start());
        // The cloud listens on a port chosen at start, so the origin is known only now.
        m_api.setOrigin(m_cloud.origin());
        m_owner = makeUser(QStringLiteral("owner@example.com"), QStringLiteral("Olive Owner"));
        m_friend = makeUser(QStringLiteral("friend@example.com"), QStringLiteral("Fred Friend"));
        // The PC that the access test asks for. A request naming an agent the owner does not have
        // is refused with 404, as the table below shows.
        writeDocument(QStringLiteral("users/%1/devices/pc-1").arg(m_owner.uid), QStringLiteral("Gaming PC"));
    }

    void anotherAccountAsksAndTheOwnerApproves()
    {
        // Names the owner by e-mail. The requester is not in the body, since the cloud takes that
        // from the token.
        const QJsonObject ask {{QStringLiteral("owner_email"), m_owner.email},
            {QStringLiteral("agent_id"), QStringLiteral("pc-1")},
            {QStringLiteral("device_name"), QStringLiteral("Pixel 8")}};
        const HttpResponse asked = call(QStringLiteral("requestDeviceAccess"), ask, m_friend.idToken);
        QCOMPARE(asked.status, 200);
        const QString id = DevCloudApi::json(asked).value(QStringLiteral("request_id")).toString();
        QVERIFY(!id.isEmpty());
        // Asking twice keeps one request.
        QCOMPARE(DevCloudApi::json(call(QStringLiteral("requestDeviceAccess"), ask, m_friend.idToken))
                     .value(QStringLiteral("request_id"))
                     .toString(),
            id);

        const QJsonArray pending = pendingFor(m_owner);
        QCOMPARE(pending.size(), 1);
        const QJsonObject request = pending.first().toObject();
        QCOMPARE(request.value(QStringLiteral("id")).toString(), id);
        // Name and e-mail come from the requester's account, as the request itself did not carry
        // them.
        QCOMPARE(request.value(QStringLiteral("requesterName")).toString(), QStringLiteral("Fred Friend"));
        QCOMPARE(request.value(QStringLiteral("requesterEmail")).toString(), m_friend.email);
        QCOMPARE(request.value(QStringLiteral("deviceName")).toString(), QStringLiteral("Pixel 8"));
        QCOMPARE(request.value(QStringLiteral("agentId")).toString(), QStringLiteral("pc-1"));
        // The request belongs to the owner's list alone; the requester does not see it as pending.
        QVERIFY(pendingFor(m_friend).isEmpty());

        // The requester cannot answer their own request: it is not in their list.
        QCOMPARE(call(QStringLiteral("resolveDeviceAccessRequest"),
                     {{QStringLiteral("request_id"), id}, {QStringLiteral("approve"), true}}, m_friend.idToken)
                     .status,
            404);

        const HttpResponse approved = call(QStringLiteral("resolveDeviceAccessRequest"),
            {{QStringLiteral("request_id"), id}, {QStringLiteral("approve"), true}}, m_owner.idToken);
        QCOMPARE(approved.status, 200);
        QCOMPARE(DevCloudApi::json(approved).value(QStringLiteral("ok")), QJsonValue(true));
        // Answering takes the request off the pending list. The next test counts on this.
        QVERIFY(pendingFor(m_owner).isEmpty());

        // The requester can read the grant in their own documents.
        const HttpResponse grant = m_api.firestore(
            "GET", QStringLiteral("users/%1/deviceAccessGrants/%2").arg(m_friend.uid, id), m_friend.idToken);
        // The grant lies under the requester's uid and has the request's id as its name. It is
        // read over the Firestore route with the requester's own token, so the access rules are
        // tested too.
        QCOMPARE(grant.status, 200);
        const QJsonObject fields = DevCloudApi::json(grant).value(QStringLiteral("fields")).toObject();
        QCOMPARE(fields.value(QStringLiteral("ownerUid")).toObject().value(QStringLiteral("stringValue")).toString(),
            m_owner.uid);
        QCOMPARE(fields.value(QStringLiteral("agentId")).toObject().value(QStringLiteral("stringValue")).toString(),
            QStringLiteral("pc-1"));

        // An answered request cannot be answered again.
        QCOMPARE(call(QStringLiteral("resolveDeviceAccessRequest"),
                     {{QStringLiteral("request_id"), id}, {QStringLiteral("approve"), false}}, m_owner.idToken)
                     .status,
            409);
    }

    void aDevelopmentRequestCanBeDeclined()
    {
        // This route takes the requester's name as plain text, so no account named Nina has to
        // exist.
        const HttpResponse made = m_api.postJson(QStringLiteral("/_dev/accessRequests"),
            {{QStringLiteral("owner_uid"), m_owner.uid}, {QStringLiteral("requester_name"), QStringLiteral("Nina")},
                {QStringLiteral("device_name"), QStringLiteral("iPad")}});
        QCOMPARE(made.status, 200);
        const QString id = DevCloudApi::json(made).value(QStringLiteral("id")).toString();
        const QJsonArray pending = pendingFor(m_owner);
        // Exactly one, because the request approved in the test before is no longer pending.
        QCOMPARE(pending.size(), 1);
        QCOMPARE(pending.first().toObject().value(QStringLiteral("requesterName")).toString(), QStringLiteral("Nina"));

        const HttpResponse declined = call(QStringLiteral("resolveDeviceAccessRequest"),
            {{QStringLiteral("request_id"), id}, {QStringLiteral("approve"), false}}, m_owner.idToken);
        QCOMPARE(declined.status, 200);
        // The answer names the outcome, so a refusal by the owner is still a successful call with
        // status 200.
        QCOMPARE(DevCloudApi::json(declined).value(QStringLiteral("status")).toString(), QStringLiteral("denied"));
        QVERIFY(pendingFor(m_owner).isEmpty());
    }

    // Bodies are raw bytes, so that a row can also send JSON of the wrong shape.
    void refusals_data()
    {
        QTest::addColumn<QString>("function");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("token"); // "owner", "none" or "forged"
        QTest::addColumn<int>("status");

        // Well formed, but there is no request with this id. The same body gives 401 without a
        // good token and 404 with the owner's, which shows that the token is checked before the
        // request is looked up.
        const QByteArray valid = R"({"request_id":"abc","approve":true})";
        QTest::newRow("resolve without a token") << "resolveDeviceAccessRequest" << valid << "none" << 401;
        QTest::newRow("resolve with a forged token") << "resolveDeviceAccessRequest" << valid << "forged" << 401;
        QTest::newRow("resolve without request_id")
            << "resolveDeviceAccessRequest" << QByteArray(R"({"approve":true})") << "owner" << 400;
        QTest::newRow("resolve with a numeric id")
            << "resolveDeviceAccessRequest" << QByteArray(R"({"request_id":7,"approve":true})") << "owner" << 400;
        QTest::newRow("resolve without approve")
            << "resolveDeviceAccessRequest" << QByteArray(R"({"request_id":"abc"})") << "owner" << 400;
        // The text "yes" is not taken for true; approve has to be a JSON boolean.
        QTest::newRow("resolve with approve as text")
            << "resolveDeviceAccessRequest" << QByteArray(R"({"request_id":"abc","approve":"yes"})") << "owner" << 400;
        QTest::newRow("resolve an unknown id") << "resolveDeviceAccessRequest" << valid << "owner" << 404;
        // The id must not be followed as a path. It is answered like an unknown one.
        QTest::newRow("resolve a path as id")
            << "resolveDeviceAccessRequest" << QByteArray(R"({"request_id":"../../users/x","approve":true})") << "owner"
            << 404;
        QTest::newRow("resolve with a body that is not an object")
            << "resolveDeviceAccessRequest" << QByteArray("[1]") << "owner" << 400;
        QTest::newRow("ask an unknown owner")
            << "requestDeviceAccess" << QByteArray(R"({"owner_email":"nobody@example.com"})") << "owner" << 404;
        // The signed-in user is the owner here, so the request would be for their own PC.
        QTest::newRow("ask for an own PC")
            << "requestDeviceAccess" << QByteArray(R"({"owner_email":"owner@example.com"})") << "owner" << 400;
        QTest::newRow("ask for a PC the owner lacks")
            << "requestDeviceAccess" << QByteArray(R"({"owner_email":"friend@example.com","agent_id":"nope"})")
            << "owner" << 404;
        QTest::newRow("ask without a token")
            << "requestDeviceAccess" << QByteArray(R"({"owner_email":"friend@example.com"})") << "none" << 401;
        QTest::newRow("delete without a token") << "deleteUserAccount" << QByteArray("{}") << "none" << 401;
    }

    // Besides the status, each refusal must carry ok set to false and a text in error.
    void refusals()
    {
        QFETCH(QString, function);
        QFETCH(QByteArray, body);
        QFETCH(QString, token);
        QFETCH(int, status);
        HttpHeaders headers {{"Content-Type", "application/json"}};
        // The forged token is the owner's with its last four characters replaced by "AAAA". Header
        // and claims stay valid, so only a check of the signature can refuse it. "none" matches
        // neither branch and sends no token.
        if (token == QStringLiteral("owner"))
            headers.append({"Authorization", "Bearer " + m_owner.idToken.toUtf8()});
        else if (token == QStringLiteral("forged"))
            headers.append({"Authorization", "Bearer " + m_owner.idToken.toUtf8().chopped(4) + "AAAA"});
        // Uses send() because postJson() takes an object and could not pass on the array row.
        const HttpResponse response = m_api.send("POST", QStringLiteral("/api/") + function, body, headers);
        QCOMPARE(response.status, status);
        const QJsonObject answer = DevCloudApi::json(response);
        QCOMPARE(answer.value(QStringLiteral("ok")), QJsonValue(false));
        QVERIFY(!answer.value(QStringLiteral("error")).toString().isEmpty());
    }

    void listingNeedsATokenAndGet()
    {
        QCOMPARE(listRequests({}).status, 401);
        // Sent with a valid token, so the 405 can only come from the method.
        QCOMPARE(call(QStringLiteral("listDeviceAccessRequests"), {}, m_owner.idToken).status, 405);
    }

    void deletingAnAccountRemovesItsDocumentsFilesAndRequests()
    {
        // The uid is fixed because this test depends on how the two relate: "leaver" is the start
        // of "leaverx", and a delete that matched by bare prefix would take both.
        const User victim
            = makeUser(QStringLiteral("leaving@example.com"), QStringLiteral("Leaving"), QStringLiteral("leaver"));
        // Its uid is a prefix of this neighbour's: the neighbour's things must stay.
        const User neighbour
            = makeUser(QStringLiteral("staying@example.com"), QStringLiteral("Staying"), QStringLiteral("leaverx"));
        // A profile document, a device and a deeper note document for the leaving account, and a
        // matching profile and device for the neighbour.
        for (const QString &path : {QStringLiteral("users/leaver"), QStringLiteral("users/leaver/devices/d1"),
                 QStringLiteral("users/leaver/crossNotes/sync"), QStringLiteral("users/leaverx"),
                 QStringLiteral("users/leaverx/devices/d1")})
            writeDocument(path, QStringLiteral("x"));
        // Two layouts: a file named after the uid, and a folder named after it. A prefix without
        // its "." or "/" would also match the neighbour's files.
        const QStringList victimFiles {
            QStringLiteral("profile_photos/leaver.jpg"), QStringLiteral("profile_showcase/leaver/1.png")};
        const QStringList neighbourFiles {
            QStringLiteral("profile_photos/leaverx.jpg"), QStringLiteral("profile_showcase/leaverx/1.png")};
        // Each account uploads its own files with its own token, which has to happen before the
        // deletion ends the token.
        for (const QString &name : victimFiles)
            QCOMPARE(upload(victim, name).status, 200);
        for (const QString &name : neighbourFiles)
            QCOMPARE(upload(neighbour, name).status, 200);
        // The leaving account as requester. Its open request sits in the owner's list and must
        // disappear from there.
        const HttpResponse asked
            = call(QStringLiteral("requestDeviceAccess"), {{QStringLiteral("owner_uid"), m_owner.uid}}, victim.idToken);
        QCOMPARE(asked.status, 200);
        QCOMPARE(pendingFor(m_owner).size(), 1);
        // The neighbour was let in to the leaving account's PC.
        const QString grantId = DevCloudApi::json(
            call(QStringLiteral("requestDeviceAccess"), {{QStringLiteral("owner_uid"), victim.uid}}, neighbour.idToken))
                                    .value(QStringLiteral("request_id"))
                                    .toString();
        // Here the leaving account is the owner. Approving writes a grant among the neighbour's
        // documents, outside the leaving account's own path.
        QCOMPARE(call(QStringLiteral("resolveDeviceAccessRequest"),
                     {{QStringLiteral("request_id"), grantId}, {QStringLiteral("approve"), true}}, victim.idToken)
                     .status,
            200);
        const QString grantPath = QStringLiteral("users/leaverx/deviceAccessGrants/") + grantId;
        // Proves that the grant exists first; the 404 after the deletion would otherwise mean
        // nothing.
        QCOMPARE(documentStatus(grantPath), 200);

        // The body is empty, as the token alone says which account is to be deleted.
        const HttpResponse deleted = call(QStringLiteral("deleteUserAccount"), {}, victim.idToken);
        QCOMPARE(deleted.status, 200);
        QCOMPARE(DevCloudApi::json(deleted).value(QStringLiteral("ok")), QJsonValue(true));

        QCOMPARE(documentStatus(QStringLiteral("users/leaver")), 404);
        QCOMPARE(documentStatus(QStringLiteral("users/leaver/devices/d1")), 404);
        QCOMPARE(documentStatus(QStringLiteral("users/leaver/crossNotes/sync")), 404);
        QCOMPARE(documentStatus(QStringLiteral("users/leaverx")), 200);
        QCOMPARE(documentStatus(QStringLiteral("users/leaverx/devices/d1")), 200);
        // Deleting by path is not enough: this grant lies under the neighbour, whose other
        // documents stay, yet it goes with the account that gave it.
        QCOMPARE(documentStatus(grantPath), 404);
        // Read as the neighbour, whose token still works. The same reader gets 200 for its own
        // files below, so the 404 is not a matter of a bad token.
        for (const QString &name : victimFiles)
            QCOMPARE(objectStatus(neighbour, name), 404);
        for (const QString &name : neighbourFiles)
            QCOMPARE(objectStatus(neighbour, name), 200);
        // Counted one before the deletion, so the leaving account's request has been removed as
        // well.
        QVERIFY(pendingFor(m_owner).isEmpty());

        // The account itself is gone: its token and password no longer work.
        QCOMPARE(call(QStringLiteral("deleteUserAccount"), {}, victim.idToken).status, 401);
        const HttpResponse signIn = m_api.auth(QStringLiteral("accounts:signInWithPassword"),
            {{QStringLiteral("email"), victim.email}, {QStringLiteral("password"), kPassword}});
        // Sign-in reports an unknown account as 400, where the functions refuse a dead token with
        // 401.
        QCOMPARE(signIn.status, 400);
    }
};

// Needs an event loop for the HTTP traffic but no display.
QTEST_GUILESS_MAIN(TestDevCloudAccessRequests)
#include "test_devcloud_access_requests.moc"
